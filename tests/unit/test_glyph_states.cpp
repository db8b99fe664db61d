// The button glyph's lightened, darkened and grey renderings.
#include "glyph_states.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

struct ChannelCase {
  int in;
  int expected;
};

// Lighten: c * 47/64 + 68; the product has a fraction of exactly .5 at c = 32, 96, 160, 224.
TEST(LightenChannel, RoundsToNearestWithTiesToEven) {
  const ChannelCase cases[] = {
      {0, 68},     {1, 69},     // 68.734375
      {32, 92},    // 91.5
      {96, 138},   // 138.5
      {160, 186},  // 185.5
      {224, 232},  // 232.5
      {33, 92},    // 92.234375
      {64, 115},   // 115.0
      {128, 162},  // 162.0
      {200, 215},  // 214.875
      {255, 255},  // 255.265625
  };
  for (const ChannelCase& c : cases)
    EXPECT_EQ(LightenChannel(static_cast<std::uint8_t>(c.in)), c.expected) << "c = " << c.in;
}

// Darken: c * 13/16; the product has a fraction of exactly .5 at c = 8, 24, 40, ...
TEST(DarkenChannel, RoundsToNearestWithTiesToEven) {
  const ChannelCase cases[] = {
      {0, 0},      {1, 1},      // 0.8125
      {8, 6},      // 6.5
      {24, 20},    // 19.5
      {40, 32},    // 32.5
      {56, 46},    // 45.5
      {248, 202},  // 201.5
      {16, 13},    // 13.0
      {100, 81},   // 81.25
      {255, 207},  // 207.1875
  };
  for (const ChannelCase& c : cases)
    EXPECT_EQ(DarkenChannel(static_cast<std::uint8_t>(c.in)), c.expected) << "c = " << c.in;
}

using Pixels = std::array<std::uint8_t, 12>;

// Three RGBA pixels with distinct alphas, among them fully transparent and fully opaque.
constexpr Pixels kSample = {
    32, 8, 255, 0,     //
    1, 1, 0, 255,      //
    255, 255, 254, 77,  //
};

TEST(GlyphPixels, LightenChangesColourChannelsOnly) {
  Pixels p = kSample;
  LightenPixels(p.data(), 3);
  const Pixels expected = {92, 74, 255, 0, 69, 69, 68, 255, 255, 255, 255, 77};
  EXPECT_EQ(p, expected);
}

TEST(GlyphPixels, DarkenChangesColourChannelsOnly) {
  Pixels p = kSample;
  DarkenPixels(p.data(), 3);
  const Pixels expected = {26, 6, 207, 0, 1, 1, 0, 255, 207, 207, 206, 77};
  EXPECT_EQ(p, expected);
}

TEST(GlyphPixels, GreyIsTheTruncatedMeanOfTheColourChannels) {
  Pixels p = kSample;
  GreyPixels(p.data(), 3);
  const Pixels expected = {
      98, 98, 98, 0,       // 295 / 3 = 98.33
      0, 0, 0, 255,        // 2 / 3: truncated, not rounded up to 1
      254, 254, 254, 77,   // 764 / 3 = 254.67: truncated; the sum needs more than 8 bits
  };
  EXPECT_EQ(p, expected);
}

TEST(GlyphPixels, OnlyTheGivenCountOfPixelsIsTouched) {
  for (auto transform : {LightenPixels, DarkenPixels, GreyPixels}) {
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
