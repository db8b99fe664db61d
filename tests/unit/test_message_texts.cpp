// The texts of the message box and the error box.
#include <gtest/gtest.h>

#include <string>

#include "error_box_text.h"
#include "line_breaks.h"

namespace {

TEST(MessageBox, LineBreaksBecomeSingleLineFeeds) {
  struct {
    std::string in, out;
  } cases[] = {
      {"Требуется ОС Tulmar Linux SE!", "Требуется ОС Tulmar Linux SE!"},
      {"a\r\nb", "a\nb"},
      {"a\n\rb", "a\nb"},
      {"a\rb", "a\nb"},
      {"a\nb", "a\nb"},
      {"a\r\n\r\nb", "a\n\nb"},
      {"a\n\n", "a\n\n"},
      {"a\r\rb", "a\n\nb"},
      {"a\n\r\nb", "a\n\nb"},  // LF CR pair, then a lone LF
      {"\r", "\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(NormalizeLineBreaks(c.in), c.out);
  }
}

TEST(ErrorBox, TextEndsTheMessageWithAPeriodAndExplainsTheButtons) {
  const std::string help =
      "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.";
  struct {
    std::string message, shown;
  } cases[] = {
      {"Access violation", "Access violation." + help},
      {"Done.", "Done." + help},
      {"", help},
      {"Form resource TForm1 not found. For resourceless forms CreateNew constructor must be "
       "used. See the global variable RequireDerivedFormResource.",
       "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be "
       "used. See the global variable RequireDerivedFormResource." + help},
      {"Ends with a dot?", "Ends with a dot?." + help},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorBoxText(c.message), c.shown);
  }
}

}  // namespace
