// Screen-resolution arithmetic and the centring of controls and windows. The main window's
// layout at each resolution is tested on the real window, in test_main_window.cpp.
#include "scaling.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace {

struct RoundCase {
  double x;
  int expected;
};

TEST(RoundHalfEven, RoundsToNearestWithTiesToEven) {
  const RoundCase cases[] = {
      {112.5, 112}, {187.5, 188}, {7.5, 8},     {262.5, 262}, {17.5, 18},
      {0.5, 0},     {1.5, 2},     {-0.5, 0},    {-1.5, -2},   {-2.5, -2},
      {2.4999, 2},  {2.5001, 3},  {-16.5, -16}, {96.0, 96},   {0.0, 0},
  };
  for (const RoundCase& c : cases) EXPECT_EQ(RoundHalfEven(c.x), c.expected) << "x = " << c.x;
}

TEST(RoundHalfEven, NanAndOutOfRangeValuesAreDefined) {
  EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(RoundHalfEven(1e300), INT_MAX);
  EXPECT_EQ(RoundHalfEven(-1e300), INT_MIN);
  EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::infinity()), INT_MAX);
}

struct MulDivCase {
  int a, b, c;
  int expected;
};

TEST(MulDiv, RoundsHalfAwayFromZero) {
  const MulDivCase cases[] = {
      {-11, 144, 96, -17},  // -16.5
      {11, 144, 96, 17},    // 16.5
      {5, 1, 2, 3},         // 2.5: away from zero, not to even
      {-5, 1, 2, -3},       // -2.5
      {-11, 72, 96, -8},    // -8.25
      {-11, 120, 96, -14},  // -13.75
      {-11, 96, 96, -11},  {7, 0, 3, 0},
  };
  for (const MulDivCase& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST(MulDiv, ProductBeyondIntRangeDoesNotOverflow) {
  EXPECT_EQ(MulDiv(100000, 100000, 100000), 100000);
  EXPECT_EQ(MulDiv(INT_MAX, 2, 4), INT_MAX / 2 + 1);  // 1073741823.5
}

TEST(MulDiv, ZeroDivisorGivesZero) {
  EXPECT_EQ(MulDiv(5, 7, 0), 0);
  EXPECT_EQ(MulDiv(0, 7, 0), 0);
}

TEST(ScaleFontHeight, CharacterHeightsRoundHalfAwayFromZero) {
  EXPECT_EQ(ScaleFontHeight(-11, 144), -17);
  EXPECT_EQ(ScaleFontHeight(11, 144), 17);
  EXPECT_EQ(ScaleFontHeight(-11, 96), -11);
}

struct ScaleCase {
  int value, ppi;
  int expected;
};

TEST(ScaleToPPI, RoundsTheProductWithTheFactorTiesToEven) {
  const ScaleCase cases[] = {
      {150, 72, 112},                               // 112.5
      {150, 120, 188},                              // 187.5
      {10, 72, 8},                                  // 7.5
      {150, 168, 262},                              // 262.5
      {10, 168, 18},                                // 17.5
      {420, 96, 420},  {0, 144, 0}, {-10, 72, -8},  // -7.5
  };
  for (const ScaleCase& c : cases)
    EXPECT_EQ(ScaleToPPI(c.value, c.ppi), c.expected) << c.value << " at " << c.ppi;
}

// At the largest resolution a desktop can claim the factor is 2147483647 / 96 = 22369621.32:
// a small value still scales, a larger one saturates instead of overflowing.
TEST(ScaleToPPI, SaturatesAtTheLargestResolution) {
  const ScaleCase cases[] = {
      {10, INT_MAX, 223696213},  // 223696213.23
      {96, INT_MAX, INT_MAX},    // exactly INT_MAX
      {150, INT_MAX, INT_MAX},   // 3355443198.44
      {-150, INT_MAX, INT_MIN},
  };
  for (const ScaleCase& c : cases)
    EXPECT_EQ(ScaleToPPI(c.value, c.ppi), c.expected) << c.value << " at " << c.ppi;
}

// value * (ppi / 96.0) is what the layout uses; where the exact quotient value * ppi / 96
// is a tie, the rounded factor moves the product off the tie in either direction.
TEST(ScaleToPPI, UsesTheFloatingPointFactorNotTheExactQuotient) {
  const ScaleCase cases[] = {
      {60, 100, 63},    // exact 62.5, product 62.50000000000001
      {216, 110, 247},  // exact 247.5, product 247.49999999999997
      {240, 97, 243},   // exact 242.5, product 242.50000000000003
  };
  for (const ScaleCase& c : cases)
    EXPECT_EQ(ScaleToPPI(c.value, c.ppi), c.expected) << c.value << " at " << c.ppi;
}

struct DesignCase {
  int value, ppi, design_ppi;
  int size, font_height;  // ScaleToPPI and ScaleFontHeight of the value
};

// A definition designed at another resolution scales by ppi / design_ppi; one whose design
// resolution is not positive has none to scale from and keeps its values.
TEST(ScaleToPPI, ScalesFromTheGivenDesignResolution) {
  const DesignCase cases[] = {
      {-14, 96, 120, -11, -11},   // -11.2 both ways
      {-14, 144, 120, -17, -17},  // -16.8
      {413, 96, 120, 330, 330},   // 330.4
      {187, 96, 120, 150, 150},   // 149.6
      {150, 120, 120, 150, 150}, {150, 144, 0, 150, 150}, {150, 144, -96, 150, 150},
  };
  for (const DesignCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " at " << c.ppi << " from " << c.design_ppi);
    EXPECT_EQ(ScaleToPPI(c.value, c.ppi, c.design_ppi), c.size);
    EXPECT_EQ(ScaleFontHeight(c.value, c.ppi, c.design_ppi), c.font_height);
  }
}

struct ScreenCase {
  double toolkit;
  int width_px, width_mm;
  int expected;
};

TEST(ScreenPPI, ToolkitResolutionRoundedTiesToEvenWins) {
  const ScreenCase cases[] = {
      {96.0, 2560, 338, 96}, {96.5, 2560, 338, 96}, {95.5, 2560, 338, 96},
      {97.0, 2560, 338, 97}, {1.5, 2560, 338, 2},   {143.9, 0, 0, 144},
  };
  for (const ScreenCase& c : cases)
    EXPECT_EQ(ScreenPPI(c.toolkit, c.width_px, c.width_mm), c.expected) << "toolkit " << c.toolkit;
}

TEST(ScreenPPI, NonPositiveToolkitValueFallsBackToPhysicalResolution) {
  const ScreenCase cases[] = {
      {-1.0, 1024, 271, 96},   // 95.98
      {-1.0, 2560, 338, 192},  // 192.38
      {-1.0, 1920, 509, 96},   // 95.81
      {0.0, 2560, 338, 192},
      {0.4, 2560, 338, 192},  // rounds to 0
      {0.5, 2560, 338, 192},  // tie rounds to 0, not 1
      {std::numeric_limits<double>::quiet_NaN(), 2560, 338, 192},
  };
  for (const ScreenCase& c : cases)
    EXPECT_EQ(ScreenPPI(c.toolkit, c.width_px, c.width_mm), c.expected)
        << "toolkit " << c.toolkit << ", " << c.width_px << " px / " << c.width_mm << " mm";
}

TEST(ScreenPPI, UnknownPhysicalWidthGivesZero) {
  EXPECT_EQ(ScreenPPI(-1.0, 1024, 0), 0);
  EXPECT_EQ(ScreenPPI(-1.0, 1024, -3), 0);
}

struct CentreCase {
  int container, size;
  int expected;
};

TEST(CenteredLeft, HalvesEachSideSeparatelyWithTruncation) {
  const CentreCase cases[] = {
      {420, 400, 10},  {420, 112, 154},
      {735, 700, 17},   // odd container: the extra pixel stays on the right
      {420, 111, 155},  // odd span: 210 - 55, not (420 - 111) / 2 = 154
      {735, 197, 269},  // both odd: 367 - 98
      {100, 200, -50},  // span wider than the container
  };
  for (const CentreCase& c : cases)
    EXPECT_EQ(CenteredLeft(c.container, c.size), c.expected) << c.size << " in " << c.container;
}

TEST(CenteredOnMonitor, HalvesTheDifferenceTruncatingTowardZero) {
  const CentreCase cases[] = {
      {1920, 420, 750}, {1921, 420, 750},
      {1080, 240, 420}, {300, 420, -60},  // monitor smaller than the window: negative, not clamped
      {300, 421, -60},                    // -60.5 truncates toward zero, not down to -61
      {420, 420, 0},
  };
  for (const CentreCase& c : cases)
    EXPECT_EQ(CenteredOnMonitor(c.container, c.size), c.expected)
        << c.size << " on " << c.container;
}

}  // namespace
