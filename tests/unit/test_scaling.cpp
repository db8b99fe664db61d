// Screen-resolution arithmetic and the main window's layout at common resolutions.
#include "scaling.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << r.left << ", " << r.top << "; " << r.width << " x " << r.height;
}

// The main window's layout: client area, the three controls, the banner's top spacing
// and the credit font's character height in pixels.
struct Layout {
  int client_width = 0;
  int client_height = 0;
  Rect image;
  Rect button;
  Rect label;
  int top_spacing = 0;
  int label_font_px = 0;
};

// Design values of the main window at 96 pixels per inch.
constexpr int kDesignClientWidth = 420;   // window's client width
constexpr int kDesignClientHeight = 240;  // window's client height
constexpr Rect kDesignImage{10, 10, 400, 150};   // banner rectangle
constexpr Rect kDesignButton{10, 170, 400, 40};  // open button rectangle
constexpr Rect kDesignLabel{154, 210, 112, 24};  // credit box rectangle
constexpr int kDesignSpacing = 10;       // top spacing of the banner and of the button
constexpr int kDesignLabelFont = -11;    // credit font height (negative: character height)

Rect ScaleRect(const Rect& r, int ppi) {
  return {ScaleToPPI(r.left, ppi), ScaleToPPI(r.top, ppi), ScaleToPPI(r.width, ppi),
          ScaleToPPI(r.height, ppi)};
}

// Scales the design once to `ppi`, then places the controls anew with the anchor rules:
// each centred horizontally, the banner below the top spacing, the button one spacing
// below the banner, the credit box right below the button.
Layout LayoutAt(int ppi) {
  Layout l;
  l.label_font_px = std::abs(ScaleFontHeight(kDesignLabelFont, ppi));
  l.image = ScaleRect(kDesignImage, ppi);
  l.button = ScaleRect(kDesignButton, ppi);
  l.label = ScaleRect(kDesignLabel, ppi);
  l.top_spacing = ScaleToPPI(kDesignSpacing, ppi);
  const int button_spacing = ScaleToPPI(kDesignSpacing, ppi);
  l.client_width = ScaleToPPI(kDesignClientWidth, ppi);
  l.client_height = ScaleToPPI(kDesignClientHeight, ppi);

  l.image.left = CenteredLeft(l.client_width, l.image.width);
  l.button.left = CenteredLeft(l.client_width, l.button.width);
  l.label.left = CenteredLeft(l.client_width, l.label.width);
  l.image.top = l.top_spacing;
  l.button.top = l.image.top + l.image.height + button_spacing;
  l.label.top = l.button.top + l.button.height;
  return l;
}

struct LayoutCase {
  int ppi;
  Layout expected;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.ppi << " ppi"; }

class LayoutAtResolution : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutAtResolution, MatchesTheLayoutTable) {
  const LayoutCase& c = GetParam();
  const Layout actual = LayoutAt(c.ppi);
  EXPECT_EQ(actual.client_width, c.expected.client_width);
  EXPECT_EQ(actual.client_height, c.expected.client_height);
  EXPECT_EQ(actual.image, c.expected.image);
  EXPECT_EQ(actual.button, c.expected.button);
  EXPECT_EQ(actual.label, c.expected.label);
  EXPECT_EQ(actual.top_spacing, c.expected.top_spacing);
  EXPECT_EQ(actual.label_font_px, c.expected.label_font_px);
}

INSTANTIATE_TEST_SUITE_P(
    CommonResolutions, LayoutAtResolution,
    testing::Values(
        LayoutCase{72, {315, 180, {7, 8, 300, 112}, {7, 128, 300, 30}, {115, 158, 84, 18}, 8, 8}},
        LayoutCase{96, {420, 240, {10, 10, 400, 150}, {10, 170, 400, 40}, {154, 210, 112, 24}, 10, 11}},
        LayoutCase{120, {525, 300, {12, 12, 500, 188}, {12, 212, 500, 50}, {192, 262, 140, 30}, 12, 14}},
        LayoutCase{144, {630, 360, {15, 15, 600, 225}, {15, 255, 600, 60}, {231, 315, 168, 36}, 15, 17}},
        LayoutCase{168, {735, 420, {17, 18, 700, 262}, {17, 298, 700, 70}, {269, 368, 196, 42}, 18, 19}},
        LayoutCase{192, {840, 480, {20, 20, 800, 300}, {20, 340, 800, 80}, {308, 420, 224, 48}, 20, 22}}),
    [](const testing::TestParamInfo<LayoutCase>& case_info) {
      return "Ppi" + std::to_string(case_info.param.ppi);
    });

TEST(LayoutAtResolution, OddClientWidthLeavesTheExtraPixelOnTheRight) {
  const Layout l = LayoutAt(168);
  ASSERT_EQ(l.client_width, 735);
  EXPECT_EQ(l.image.left, 17);
  EXPECT_EQ(l.client_width - (l.image.left + l.image.width), 18);
}

TEST(LayoutAtResolution, ToolkitResolutionJustAboveDesignRoundsToNoScaling) {
  const int ppi = ScreenPPI(96.5, 1920, 508);
  EXPECT_EQ(ppi, kDesignPPI);
  const Layout l = LayoutAt(ppi);
  EXPECT_EQ(l.client_width, kDesignClientWidth);
  EXPECT_EQ(l.client_height, kDesignClientHeight);
  EXPECT_EQ(l.image, kDesignImage);
  EXPECT_EQ(l.button, kDesignButton);
  EXPECT_EQ(l.label, kDesignLabel);
}

TEST(LayoutAtResolution, NinetySevenScalesByTheFloatingPointFactor) {
  const int ppi = ScreenPPI(97.0, 1920, 508);
  ASSERT_EQ(ppi, 97);
  const Layout l = LayoutAt(ppi);
  EXPECT_EQ(l.client_width, 424);  // 424.375
  // 240 * 97 / 96 is exactly 242.5, but 240 * (97 / 96.0) is a hair above it.
  EXPECT_EQ(l.client_height, 243);
  EXPECT_EQ(l.image, (Rect{10, 10, 404, 152}));  // 404.17, 151.56
  EXPECT_EQ(l.label.width, 113);                 // 113.17
}

struct RoundCase {
  double x;
  int expected;
};

TEST(RoundHalfEven, RoundsToNearestWithTiesToEven) {
  const RoundCase cases[] = {
      {112.5, 112}, {187.5, 188}, {7.5, 8},   {262.5, 262}, {17.5, 18},  {0.5, 0},
      {1.5, 2},     {-0.5, 0},    {-1.5, -2}, {-2.5, -2},   {2.4999, 2}, {2.5001, 3},
      {-16.5, -16}, {96.0, 96},   {0.0, 0},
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
      {-11, 96, 96, -11},
      {7, 0, 3, 0},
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
      {150, 72, 112},   // 112.5
      {150, 120, 188},  // 187.5
      {10, 72, 8},      // 7.5
      {150, 168, 262},  // 262.5
      {10, 168, 18},    // 17.5
      {420, 96, 420},   {0, 144, 0}, {-10, 72, -8},  // -7.5
  };
  for (const ScaleCase& c : cases)
    EXPECT_EQ(ScaleToPPI(c.value, c.ppi), c.expected) << c.value << " at " << c.ppi;
}

// value * (ppi / 96.0) is what the layout uses; where the exact quotient value * ppi / 96
// is a tie, the rounded factor moves the product off the tie in either direction.
TEST(ScaleToPPI, UsesTheFloatingPointFactorNotTheExactQuotient) {
  const ScaleCase cases[] = {
      {60, 100, 63},   // exact 62.5, product 62.50000000000001
      {216, 110, 247}, // exact 247.5, product 247.49999999999997
      {240, 97, 243},  // exact 242.5, product 242.50000000000003
  };
  for (const ScaleCase& c : cases)
    EXPECT_EQ(ScaleToPPI(c.value, c.ppi), c.expected) << c.value << " at " << c.ppi;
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
      {0.4, 2560, 338, 192},   // rounds to 0
      {0.5, 2560, 338, 192},   // tie rounds to 0, not 1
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
      {420, 400, 10}, {420, 112, 154},
      {735, 700, 17},  // odd container: the extra pixel stays on the right
      {420, 111, 155}, // odd span: 210 - 55, not (420 - 111) / 2 = 154
      {735, 197, 269}, // both odd: 367 - 98
      {100, 200, -50}, // span wider than the container
  };
  for (const CentreCase& c : cases)
    EXPECT_EQ(CenteredLeft(c.container, c.size), c.expected) << c.size << " in " << c.container;
}

TEST(CenteredOnMonitor, HalvesTheDifferenceTruncatingTowardZero) {
  const CentreCase cases[] = {
      {1920, 420, 750}, {1921, 420, 750}, {1080, 240, 420},
      {300, 420, -60},   // monitor smaller than the window: negative, not clamped
      {300, 421, -60},   // -60.5 truncates toward zero, not down to -61
      {420, 420, 0},
  };
  for (const CentreCase& c : cases)
    EXPECT_EQ(CenteredOnMonitor(c.container, c.size), c.expected)
        << c.size << " on " << c.container;
}

}  // namespace
