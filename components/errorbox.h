// The application's error box: reports an error that no handler caught.
#pragma once

#include <string>

enum class ErrorBoxChoice { Ok, Abort };

// The box's text: the message, "." appended when it is not empty and does not end in one,
// an empty line, then the two lines that explain the buttons.
std::string ErrorBoxText(const std::string& message);

// Shows the modal box (error icon, titled `title`, OK as default and Abort) and waits for it.
// Closing the box any other way counts as OK.
ErrorBoxChoice ShowErrorBox(const std::string& title, const std::string& message);
