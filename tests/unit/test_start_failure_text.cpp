// What the launcher says when the player cannot be started: where the text depends on more
// than the errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "start_failure_text.h"

namespace {

// The player's path and noun, and the launcher's name, as the launcher passes them.
constexpr char kPlayer[] = "/usr/bin/rirovazizar";
constexpr char kNoun[] = "проигрыватель";
constexpr char kLauncher[] = "tulmarflashplayer";

using FailureText = std::string (*)(const StartResult&);

// The message box's text, in Russian.
std::string Message(const StartResult& result) { return StartFailureMessage(kNoun, kPlayer, result); }
// The line on standard error: the program's name and the system's own reason.
std::string Line(const StartResult& result) { return StartFailureLine(kLauncher, kPlayer, result); }

struct FailureCase {
  const char* function;
  FailureText text;
  StartResult result;
  std::string expected;
};

// The message tells a folder from a file that cannot run, and which step failed; the line names
// the program and the step.
TEST(StartFailureText, SaysWhatFailedAndWhy) {
  const FailureCase cases[] = {
      {"message", Message, {EACCES, StartStep::Execute, true},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: это папка, а не программа."},
      {"message", Message, {EACCES, StartStep::Execute, false},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: нет права на запуск файла."},
      // The standard input of the player, not the player, was missing.
      {"message", Message, {ENOENT, StartStep::NullDevice, false},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: не удалось открыть /dev/null: "
       "файл не найден."},
      {"line", Line, {ENOENT, StartStep::Execute, false},
       "tulmarflashplayer: cannot start /usr/bin/rirovazizar: No such file or directory\n"},
      {"line", Line, {ENOENT, StartStep::NullDevice, false},
       "tulmarflashplayer: cannot start /usr/bin/rirovazizar: cannot open /dev/null: "
       "No such file or directory\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << ": " << c.expected);
    EXPECT_EQ(c.text(c.result), c.expected);
  }
}

}  // namespace
