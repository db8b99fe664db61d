// The message box: a modal box with one OK button, for information or for an error.
#pragma once

#include <string>

// Shows `text` literally (no markup, line breaks normalised) in a modal information box without
// title or owner, centred on the screen, and returns once it is dismissed and destroyed.
void ShowMessage(const std::string& text);

// The same box with the toolkit's error icon: for a failure the user must learn of.
void ShowError(const std::string& text);
