// The message box: a modal box with one OK button, for information or for an error.
#pragma once

#include <string>

// Shows `text` literally (no markup; line breaks normalised as NormalizeLineBreaks does) in a
// modal information box with an empty title, no owner, centred on the screen, with the stock
// OK button as default, and returns once it is dismissed (OK, Enter, Escape or the window
// manager's close control). The box is destroyed by then.
void ShowMessage(const std::string& text);

// The same box with the toolkit's error icon: for a failure the user must learn of.
void ShowError(const std::string& text);
