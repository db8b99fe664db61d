// Inputs that the fuzz targets in fuzz/ found harmful, kept as tests of the component that was
// mended. Each group names the target and what went wrong.
#include <gtest/gtest.h>

#include <climits>

#include "bitbtn.h"
#include "form.h"
#include "form_loader.h"
#include "image.h"
#include "label.h"
#include "scaling.h"

namespace {

// Owner of the controls and forms under test; destroys them at the end of each test.
class TOwner : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TOwner"; }
};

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
    TOwner owner(nullptr);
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

TEST(FuzzAnchorSums, TopAtTheFormsTopSaturatesItsOwnSpacing) {
  TOwner owner(nullptr);
  auto* control = new TImage(&owner);
  control->AnchorSideTop = {&owner, TAnchorSideReference::asrTop};
  control->BorderSpacing.Top = INT_MAX;
  control->BorderSpacing.Around = INT_MAX;
  control->ApplyAnchors(420, &owner);
  EXPECT_EQ(control->Top, INT_MAX);
  control->BorderSpacing.Top = INT_MIN;
  control->BorderSpacing.Around = INT_MIN;
  control->ApplyAnchors(420, &owner);
  EXPECT_EQ(control->Top, 0);  // a negative spacing never lifts a control above the form
}

// The launcher's layout (compiled into the tests as /forms/TLayoutForm) at the largest
// resolution: every scaled size saturates, and the controls stacked below each other by the
// anchor rules end at the largest place instead of wrapping round to negative places.
class TLayoutForm : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return "TLayoutForm"; }
  TImage* Image1 = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  TLabel* Label1 = nullptr;
  void FormCreate(TObject*) {}
  void ButtonClick(TObject*) {}

 protected:
  void Publish(Published& p) override {
    p.Field("Image1", Image1);
    p.Field("BitBtn1", BitBtn1);
    p.Field("Label1", Label1);
    p.Method("FormCreate", this, &TLayoutForm::FormCreate);
    p.Method("ButtonClick", this, &TLayoutForm::ButtonClick);
  }
};

TEST(FuzzAnchorSums, LayoutAtAnAbsurdScreenResolutionSaturates) {
  TOwner owner(nullptr);
  auto* form = new TLayoutForm(&owner);
  BuildForm(*form, true, true, INT_MAX);
  ASSERT_TRUE(form->Image1 && form->BitBtn1 && form->Label1);
  EXPECT_EQ(form->Image1->Top, ScaleToPPI(10, INT_MAX));  // its scaled top spacing
  EXPECT_EQ(form->Image1->Height, INT_MAX);
  EXPECT_EQ(form->BitBtn1->Top, INT_MAX);
  EXPECT_EQ(form->Label1->Top, INT_MAX);
}

}  // namespace
