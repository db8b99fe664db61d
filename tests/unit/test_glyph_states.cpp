// The button glyph's lightened, darkened and grey renderings.
#include "glyph_states.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

using ChannelTransform = std::uint8_t (*)(std::uint8_t);

struct ChannelCase {
  const char* function;
  ChannelTransform transform;
  int in;
  int expected;
};

// Lighten: c * 47/64 + 68, whose fraction is exactly .5 at c = 32, 96, 160, 224.
// Darken: c * 13/16, whose fraction is exactly .5 at c = 8, 24, 40, ...
// Both round to the nearest with ties to even.
TEST(GlyphChannels, RoundToNearestWithTiesToEven) {
  const ChannelCase cases[] = {
      {"Lighten", LightenChannel, 0, 68},    {"Lighten", LightenChannel, 1, 69},  // 68.734375
      {"Lighten", LightenChannel, 32, 92},                                        // 91.5
      {"Lighten", LightenChannel, 96, 138},                                       // 138.5
      {"Lighten", LightenChannel, 160, 186},                                      // 185.5
      {"Lighten", LightenChannel, 224, 232},                                      // 232.5
      {"Lighten", LightenChannel, 33, 92},                                        // 92.234375
      {"Lighten", LightenChannel, 64, 115},                                       // 115.0
      {"Lighten", LightenChannel, 128, 162},                                      // 162.0
      {"Lighten", LightenChannel, 200, 215},                                      // 214.875
      {"Lighten", LightenChannel, 255, 255},                                      // 255.265625
      {"Darken", DarkenChannel, 0, 0},       {"Darken", DarkenChannel, 1, 1},     // 0.8125
      {"Darken", DarkenChannel, 8, 6},                                            // 6.5
      {"Darken", DarkenChannel, 24, 20},                                          // 19.5
      {"Darken", DarkenChannel, 40, 32},                                          // 32.5
      {"Darken", DarkenChannel, 56, 46},                                          // 45.5
      {"Darken", DarkenChannel, 248, 202},                                        // 201.5
      {"Darken", DarkenChannel, 16, 13},                                          // 13.0
      {"Darken", DarkenChannel, 100, 81},                                         // 81.25
      {"Darken", DarkenChannel, 255, 207},                                        // 207.1875
  };
  for (const ChannelCase& c : cases)
    EXPECT_EQ(c.transform(static_cast<std::uint8_t>(c.in)), c.expected)
        << c.function << "Channel(" << c.in << ")";
}

using Pixels = std::array<std::uint8_t, 12>;
using PixelTransform = void (*)(std::uint8_t*, std::size_t);

// Three RGBA pixels with distinct alphas, among them fully transparent and fully opaque.
constexpr Pixels kSample = {
    32,  8,   255, 0,    //
    1,   1,   0,   255,  //
    255, 255, 254, 77,   //
};

struct PixelCase {
  const char* function;
  PixelTransform transform;
  Pixels expected;
};

// Each transform changes the colour channels of every pixel and never its alpha.
TEST(GlyphPixels, TransformColourChannelsOnly) {
  const PixelCase cases[] = {
      {"LightenPixels", LightenPixels, {92, 74, 255, 0, 69, 69, 68, 255, 255, 255, 255, 77}},
      {"DarkenPixels", DarkenPixels, {26, 6, 207, 0, 1, 1, 0, 255, 207, 207, 206, 77}},
      // Grey is the truncated mean of the colour channels: 295 / 3 = 98.33; 2 / 3 truncated,
      // not rounded up to 1; 764 / 3 = 254.67 truncated, and the sum needs more than 8 bits.
      {"GreyPixels", GreyPixels, {98, 98, 98, 0, 0, 0, 0, 255, 254, 254, 254, 77}},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.function);
    Pixels p = kSample;
    c.transform(p.data(), 3);
    EXPECT_EQ(p, c.expected);
  }
}

TEST(GlyphPixels, OnlyTheGivenCountOfPixelsIsTouched) {
  for (PixelTransform transform : {LightenPixels, DarkenPixels, GreyPixels}) {
    Pixels p = kSample;
    transform(p.data(), 2);
    EXPECT_EQ(p[8], kSample[8]);
    EXPECT_EQ(p[9], kSample[9]);
    EXPECT_EQ(p[10], kSample[10]);
    EXPECT_EQ(p[11], kSample[11]);
    Pixels untouched = kSample;
    transform(untouched.data(), 0);
    EXPECT_EQ(untouched, kSample);
  }
}

}  // namespace
