/*
 * Builds the error box's text from a message plus help for its OK and Abort buttons.
 */
#include "error_box_text.h"

namespace {

constexpr const char* kButtonsHelp =
    "Press OK to ignore and risk data corruption.\nPress Abort to kill the program.";

}  // namespace

std::string ErrorBoxText(const std::string& message) {
  std::string text = message;
  if (!text.empty() && text.back() != '.') text += '.';
  return text + "\n\n" + kButtonsHelp;
}
