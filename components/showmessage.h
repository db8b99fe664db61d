// The message box: a modal information box with one OK button.
#pragma once

#include <string>
#include <string_view>

// Each CR LF or LF CR pair, and each lone CR or LF, becomes one LF.
std::string NormalizeLineBreaks(std::string_view text);

// Shows `text` literally (no markup) in a modal information box with an empty title, no owner,
// centred on the screen, with the stock OK button as default, and returns once it is dismissed
// (OK, Enter, Escape or the window manager's close control). The box is destroyed by then.
void ShowMessage(const std::string& text);
