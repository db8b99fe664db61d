// What the launcher says when the player cannot be started: where the text depends on more
// than the errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "start_failure_text.h"

namespace {

// The player's path and noun as the launcher passes them.
constexpr char kPlayer[] = "/usr/bin/rirovazizar";
constexpr char kNoun[] = "проигрыватель";

TEST(StartFailureText, MessageTellsAFolderFromAFileThatCannotRun) {
  struct {
    StartResult result;
    std::string message;
  } cases[] = {
      {{EACCES, StartStep::Execute, true},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: это папка, а не программа."},
      {{EACCES, StartStep::Execute, false},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: нет права на запуск файла."},
      // The standard input of the player, not the player, was missing.
      {{ENOENT, StartStep::NullDevice, false},
       "Не удалось запустить проигрыватель /usr/bin/rirovazizar: не удалось открыть /dev/null: "
       "файл не найден."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(StartFailureMessage(kNoun, kPlayer, c.result), c.message);
  }
}

TEST(StartFailureText, LineNamesTheProgramAndTheSystemsReason) {
  struct {
    StartResult result;
    std::string line;
  } cases[] = {
      {{ENOENT, StartStep::Execute, false},
       "tulmarflashplayer: cannot start /usr/bin/rirovazizar: No such file or directory\n"},
      {{ENOENT, StartStep::NullDevice, false},
       "tulmarflashplayer: cannot start /usr/bin/rirovazizar: cannot open /dev/null: "
       "No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(StartFailureLine("tulmarflashplayer", kPlayer, c.result), c.line);
  }
}

}  // namespace
