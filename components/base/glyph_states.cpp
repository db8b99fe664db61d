// How a button glyph is drawn in each state of its button.
#include "glyph_states.h"

#include <cmath>

namespace {

constexpr std::size_t kPixelBytes = 4;
// Exact binary fractions (47/64, 13/16): the products are exact, so halves really round to even.
constexpr double kLightenWeight = 0.734375;
constexpr double kLightenOffset = 68.0;
constexpr double kDarkenWeight = 0.8125;

// Nearest integer with ties to even (the default rounding mode), within a channel's range.
std::uint8_t ToChannel(double value) {
  const double rounded = std::nearbyint(value);
  if (rounded <= 0.0) return 0;
  if (rounded >= 255.0) return 255;
  return static_cast<std::uint8_t>(rounded);
}

// Applies `transform` to the red, green and blue bytes of each pixel; alpha stays.
template <class Transform>
void ForEachColourChannel(std::uint8_t* rgba, std::size_t count, Transform transform) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* pixel = rgba + i * kPixelBytes;
    for (std::size_t channel = 0; channel < 3; ++channel)
      pixel[channel] = transform(pixel[channel]);
  }
}

}  // namespace

std::uint8_t LightenChannel(std::uint8_t c) {
  return ToChannel(c * kLightenWeight + kLightenOffset);
}

std::uint8_t DarkenChannel(std::uint8_t c) { return ToChannel(c * kDarkenWeight); }

void LightenPixels(std::uint8_t* rgba, std::size_t count) {
  ForEachColourChannel(rgba, count, LightenChannel);
}

void DarkenPixels(std::uint8_t* rgba, std::size_t count) {
  ForEachColourChannel(rgba, count, DarkenChannel);
}

void GreyPixels(std::uint8_t* rgba, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* pixel = rgba + i * kPixelBytes;
    const int sum = pixel[0] + pixel[1] + pixel[2];
    const auto grey = static_cast<std::uint8_t>(sum / 3);
    pixel[0] = grey;
    pixel[1] = grey;
    pixel[2] = grey;
  }
}
