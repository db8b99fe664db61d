// How a button glyph is drawn in each state of its button: derived from the one stored image.
#pragma once

#include <cstddef>
#include <cstdint>

// Pointer over the button: nearest(c * 0.734375 + 68), ties to even.
std::uint8_t LightenChannel(std::uint8_t c);
// Button pressed: nearest(c * 0.8125), ties to even.
std::uint8_t DarkenChannel(std::uint8_t c);

// The transforms over straight-alpha RGBA pixels (4 bytes each, `count` pixels).
// Alpha is never changed.
void LightenPixels(std::uint8_t* rgba, std::size_t count);
void DarkenPixels(std::uint8_t* rgba, std::size_t count);
// Insensitive: red, green and blue each become (red + green + blue) div 3.
void GreyPixels(std::uint8_t* rgba, std::size_t count);
