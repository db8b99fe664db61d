// Line breaks of texts shown to the user.
#pragma once

#include <string>
#include <string_view>

// Each CR LF or LF CR pair, and each lone CR or LF, becomes one LF.
std::string NormalizeLineBreaks(std::string_view text);
