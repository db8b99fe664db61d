// The texts of the message box and the error box.
#include <gtest/gtest.h>

#include <string>

#include "error_box_text.h"
#include "line_breaks.h"

namespace {

// The two lines the error box adds under every message.
const std::string kButtonsHelp =
    "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.";

using TextFunction = std::string (*)(const std::string&);

std::string MessageBoxText(const std::string& text) { return NormalizeLineBreaks(text); }

struct TextCase {
  const char* function;
  TextFunction shown;
  std::string in, out;
};

// The message box turns every kind of line break into one line feed; the error box ends the
// message with a period and explains its buttons below it.
TEST(MessageTexts, AreShownAsTheBoxesSayThem) {
  const std::string missing_definition =
      "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be "
      "used. See the global variable RequireDerivedFormResource.";
  const TextCase cases[] = {
      {"message box", MessageBoxText, "Требуется ОС Tulmar Linux SE!",
       "Требуется ОС Tulmar Linux SE!"},
      {"message box", MessageBoxText, "a\r\nb", "a\nb"},
      {"message box", MessageBoxText, "a\n\rb", "a\nb"},
      {"message box", MessageBoxText, "a\rb", "a\nb"},
      {"message box", MessageBoxText, "a\nb", "a\nb"},
      {"message box", MessageBoxText, "a\r\n\r\nb", "a\n\nb"},
      {"message box", MessageBoxText, "a\n\n", "a\n\n"},
      {"message box", MessageBoxText, "a\r\rb", "a\n\nb"},
      {"message box", MessageBoxText, "a\n\r\nb", "a\n\nb"},  // LF CR pair, then a lone LF
      {"message box", MessageBoxText, "\r", "\n"},
      {"message box", MessageBoxText, "", ""},
      {"error box", ErrorBoxText, "Access violation", "Access violation." + kButtonsHelp},
      {"error box", ErrorBoxText, "Done.", "Done." + kButtonsHelp},
      {"error box", ErrorBoxText, "", kButtonsHelp},
      {"error box", ErrorBoxText, missing_definition, missing_definition + kButtonsHelp},
      {"error box", ErrorBoxText, "Ends with a dot?", "Ends with a dot?." + kButtonsHelp},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << ": " << testing::PrintToString(c.in));
    EXPECT_EQ(c.shown(c.in), c.out);
  }
}

}  // namespace
