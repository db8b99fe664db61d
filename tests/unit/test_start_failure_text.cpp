// What the launcher says when the player cannot be started: where the text depends on more
// than the errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "start_failure_text.h"

namespace {

// The player's path and noun, and the launcher's name, as the launcher passes them.
constexpr char kPlayer[] = "/usr/bin/rirovazizar";
constexpr char kNoun[] = "проигрыватель";
constexpr char kLauncher[] = "tulmarflashplayer";

using FailureText = std::string (*)(const StartResult&);

// The message box's text, in Russian.
std::string Message(const StartResult& result) {
  return StartFailureMessage(kNoun, kPlayer, result);
}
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
      {"message",
       Message,
       {EACCES, StartStep::Execute, true},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: это папка, а не программа."},
      {"message",
       Message,
       {EACCES, StartStep::Execute, false},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: нет права на запуск файла."},
      // The standard input of the player, not the player, was missing.
      {"message",
       Message,
       {ENOENT, StartStep::NullDevice, false},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: не удалось открыть /dev/null: "
       "файл не найден."},
      // The player is there, but what it needs to run (its interpreter, its loader) is not.
      {"message",
       Message,
       {ENOENT, StartStep::Execute, false, true},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: файл есть, но не найдено то, "
       "что нужно для его запуска."},
      {"message",
       Message,
       {ENOENT, StartStep::Execute, false, false},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: файл не найден."},
      // The null device, not the player, may not be opened.
      {"message",
       Message,
       {EACCES, StartStep::NullDevice, false},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: не удалось открыть /dev/null: "
       "нет доступа к файлу."},
      {"message",
       Message,
       {EMFILE, StartStep::ReportChannel, false},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: открыто слишком много файлов."},
      {"message",
       Message,
       {ELOOP, StartStep::Execute, false},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: на пути слишком много "
       "символических ссылок или они образуют петлю."},
      {"message",
       Message,
       {EHWPOISON, StartStep::Execute, false},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: системная ошибка " +
           std::to_string(EHWPOISON) + "."},
      {"line",
       Line,
       {ENOENT, StartStep::Execute, false},
       "tulmarflashplayer: cannot start /usr/bin/rirovazizar: No such file or directory\n"},
      {"line",
       Line,
       {ENOENT, StartStep::NullDevice, false},
       "tulmarflashplayer: cannot start /usr/bin/rirovazizar: cannot open /dev/null: "
       "No such file or directory\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << ": " << c.expected);
    EXPECT_EQ(c.text(c.result), c.expected);
  }
}

// The reason in the box is our own Russian wording in UTF-8 for every error that creating the
// pipe or the processes, opening the null device or executing the player can give: never the
// C library's, which follows the locale's language and encoding. Each is a distinct sentence
// end: a small first letter, no full stop.
TEST(StartFailureText, EveryPossibleErrorHasItsOwnRussianReason) {
  const int errors[] = {ENOENT,       EACCES,  ENOEXEC, EAGAIN,  ENOMEM, ELOOP, EMFILE, ENFILE,
                        ENAMETOOLONG, ENOTDIR, E2BIG,   ETXTBSY, EPERM,  EIO,   EISDIR, ELIBBAD,
                        EINVAL,       ENXIO,   ENODEV,  ENOSYS,  EINTR,  EFAULT};
  const StartStep steps[] = {StartStep::ReportChannel, StartStep::IntermediateProcess,
                             StartStep::ProgramProcess, StartStep::NullDevice, StartStep::Execute};
  for (int error : errors) {
    for (StartStep step : steps) {
      const std::string reason = StartFailureReason({error, step, false, true});
      SCOPED_TRACE(testing::Message() << std::strerror(error) << " in step "
                                      << static_cast<int>(step) << ": " << reason);
      ASSERT_FALSE(reason.empty());
      EXPECT_EQ(reason.find("системная ошибка"), std::string::npos);
      EXPECT_NE(reason.back(), '.');
      // Starts with a small Cyrillic letter: UTF-8 bytes D0 B0..BF or D1 80..8F.
      const auto first = static_cast<unsigned char>(reason[0]);
      const auto second = static_cast<unsigned char>(reason[1]);
      EXPECT_TRUE((first == 0xD0 && second >= 0xB0) || (first == 0xD1 && second <= 0x8F));
      for (char c : reason) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte < 0x80 || byte == 0xD0 || byte == 0xD1 || (byte >= 0x80 && byte <= 0xBF))
            << "not Russian UTF-8";
      }
    }
  }
}

}  // namespace
