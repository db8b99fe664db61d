// The application's error box: reports an error that no handler caught.
#pragma once

#include <string>

enum class ErrorBoxChoice { Ok, Abort };

// Shows the modal box (error icon, titled `title`, the text ErrorBoxText makes of `message`,
// OK as default and Abort) and waits for it. Closing the box any other way counts as OK.
ErrorBoxChoice ShowErrorBox(const std::string& title, const std::string& message);
