// The text of the application's error box.
#pragma once

#include <string>

// The message, "." appended when it is not empty and does not end in one, an empty line,
// then the two lines that explain the box's buttons.
std::string ErrorBoxText(const std::string& message);
