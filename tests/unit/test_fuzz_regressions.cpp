// Inputs that the fuzz targets in fuzz/ found harmful, kept as tests of the component that was
// mended. Each group names the target and what went wrong.
#include <gtest/gtest.h>

#include <climits>

#include "image.h"
#include "label.h"
#include "main_window_under_test.h"
#include "scaling.h"
#include "test_owner.h"

namespace {

// ---------------------------------------------------------------------------------------
// fuzz_window_definition: the anchor rules added positions, sizes and spacings in int, which
// overflowed (undefined behaviour) for values that a definition may store, and for the sizes
// that scaling saturates at an absurd screen resolution (an Xft.dpi of 2147483647).

struct AnchorSum {
  const char* what;
  int above_top, above_height, above_bottom_spacing, above_around;
  int own_top_spacing, own_around;
  int expected_top;
};

TEST(FuzzAnchorSums, TopBelowAnotherControlSaturatesInsteadOfOverflowing) {
  const AnchorSum cases[] = {
      {"the launcher's button below its banner", 10, 150, 0, 0, 10, 0, 170},
      {"largest top and height", INT_MAX, INT_MAX, 0, 0, 0, 0, INT_MAX},
      {"largest top, one more pixel", INT_MAX, 1, 0, 0, 0, 0, INT_MAX},
      {"largest spacings of both controls", 1, 1, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {"smallest top and height", INT_MIN, INT_MIN, 0, 0, 0, 0, INT_MIN},
      {"smallest top, spacings cancel", INT_MIN, 5, INT_MIN, INT_MIN, INT_MIN, 3, INT_MIN + 5},
  };
  for (const AnchorSum& c : cases) {
    TTestOwner owner(nullptr);
    auto* above = new TImage(&owner);
    auto* below = new TLabel(&owner);
    above->Top = c.above_top;
    above->Height = c.above_height;
    above->BorderSpacing.Bottom = c.above_bottom_spacing;
    above->BorderSpacing.Around = c.above_around;
    below->BorderSpacing.Top = c.own_top_spacing;
    below->BorderSpacing.Around = c.own_around;
    below->AnchorSideTop = {above, TAnchorSideReference::asrBottom};
    below->ApplyAnchors(420, &owner);
    EXPECT_EQ(below->Top, c.expected_top) << c.what;
  }
}

// A control at the form's top: its own spacings added in int overflowed; a negative sum never
// lifts it above the form.
TEST(FuzzAnchorSums, TopAtTheFormsTopSaturatesItsOwnSpacing) {
  const struct {
    int top_spacing, around;
    int expected_top;
  } cases[] = {{INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, 0}, {10, 0, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top_spacing << " + " << c.around);
    TTestOwner owner(nullptr);
    auto* control = new TImage(&owner);
    control->AnchorSideTop = {&owner, TAnchorSideReference::asrTop};
    control->BorderSpacing.Top = c.top_spacing;
    control->BorderSpacing.Around = c.around;
    control->ApplyAnchors(420, &owner);
    EXPECT_EQ(control->Top, c.expected_top);
  }
}

// The launcher's real main window at the largest resolution: every scaled size saturates, and
// the controls stacked below each other by the anchor rules end at the largest place instead of
// wrapping round to negative places.
TEST(FuzzAnchorSums, MainWindowAtAnAbsurdScreenResolutionSaturates) {
  TTestOwner owner(nullptr);
  const TForm1UnderTest* form = BuildMainWindow(owner, INT_MAX);
  ASSERT_TRUE(form->Image1 && form->BitBtn1 && form->Label1);
  EXPECT_EQ(form->Image1->Top, ScaleToPPI(10, INT_MAX));  // its scaled top spacing
  EXPECT_EQ(form->Image1->Height, INT_MAX);
  EXPECT_EQ(form->BitBtn1->Top, INT_MAX);
  EXPECT_EQ(form->Label1->Top, INT_MAX);
}

}  // namespace
