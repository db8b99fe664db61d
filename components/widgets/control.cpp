/*
 * Applies stored properties to controls, places them by their anchors and rescales their geometry.
 * TControl::SetProperty sends each known name to its field and every other name on to TComponent,
 * which rejects it; anchor controls arrive later through the reader's Reference callbacks. The
 * form scales every control and then calls ApplyAnchors, which reads the scaled sizes and
 * spacings. TWinControl builds its widget once and destroys it with the control.
 */
#include "control.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "exceptions.h"
#include "scaling.h"

namespace {

constexpr std::pair<std::string_view, TColor> kColors[] = {{"clGray", clGray},
                                                           {"clDefault", clDefault}};
constexpr std::pair<std::string_view, TAnchorSideReference> kAnchorSides[] = {
    {"asrTop", TAnchorSideReference::asrTop},
    {"asrBottom", TAnchorSideReference::asrBottom},
    {"asrCenter", TAnchorSideReference::asrCenter}};

// A zero spacing stays zero without going through ScaleToPPI.
int ScaledSpacing(int value, int ppi, int design_ppi) {
  return value == 0 ? 0 : ScaleToPPI(value, ppi, design_ppi);
}

// A sum of stored or scaled positions, sizes and spacings, held within int: each of them may be
// anywhere in int's range (a definition stores any int, scaling saturates), so their sum is taken
// in 64 bits and saturated rather than overflowing.
int SaturatedSum(std::int64_t sum) {
  // For example, INT_MAX plus 10 computed in 64 bits clamps to INT_MAX instead of wrapping.
  return static_cast<int>(std::clamp<std::int64_t>(sum, INT_MIN, INT_MAX));
}

}  // namespace

void TControl::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  const std::string& n = p.name;
  if (n == "Left") Left = PropertyInteger(p);
  else if (n == "Top") Top = PropertyInteger(p);
  else if (n == "Width") Width = PropertyInteger(p);
  else if (n == "Height") Height = PropertyInteger(p);
  else if (n == "BorderSpacing.Top") BorderSpacing.Top = PropertyInteger(p);
  else if (n == "BorderSpacing.Bottom") BorderSpacing.Bottom = PropertyInteger(p);
  else if (n == "BorderSpacing.Around") BorderSpacing.Around = PropertyInteger(p);
  else if (n == "AnchorSideLeft.Control")
    reader.Reference(p, [this](TComponent* c) { AnchorSideLeft.Control = c; });
  else if (n == "AnchorSideLeft.Side") AnchorSideLeft.Side = PropertyEnum(p, kAnchorSides);
  else if (n == "AnchorSideTop.Control")
    reader.Reference(p, [this](TComponent* c) { AnchorSideTop.Control = c; });
  else if (n == "AnchorSideTop.Side") AnchorSideTop.Side = PropertyEnum(p, kAnchorSides);
  else if (n == "Font.Name") Font.Name = p.value;
  else if (n == "Font.Height") Font.Height = PropertyInteger(p);
  else if (n == "Font.Color") Font.Color = PropertyEnum(p, kColors);
  else if (n == "ParentFont") ParentFont = PropertyBoolean(p);
  else TComponent::SetProperty(p, reader);
}

// Left changes only when the control is centred on the form. Top follows the form's top or the
// bottom of the control above, using the largest of this control's Top plus Around spacing, the
// other control's Bottom plus Around, and 0. For example, with above at Top 10, Height 20, Bottom
// 4, Around 2, and this control's Top 3, Around 2: 10 + 20 + max(5, 6, 0) = 36. Any other anchor
// leaves Top as stored.
void TControl::ApplyAnchors(int client_width, const TComponent* form) {
  if (AnchorSideLeft.Control == form && AnchorSideLeft.Side == TAnchorSideReference::asrCenter)
    Left = CenteredLeft(client_width, Width);

  const std::int64_t own_spacing = std::int64_t{BorderSpacing.Top} + BorderSpacing.Around;
  if (AnchorSideTop.Control == form && AnchorSideTop.Side == TAnchorSideReference::asrTop) {
    // The form adds no child spacing of its own.
    Top = SaturatedSum(std::max<std::int64_t>(own_spacing, 0));
  } else if (auto* above = dynamic_cast<TControl*>(AnchorSideTop.Control);
             above && AnchorSideTop.Side == TAnchorSideReference::asrBottom) {
    // The control above is read as it stands, so it must be placed first to contribute its final
    // Top.
    const std::int64_t their_spacing =
        std::int64_t{above->BorderSpacing.Bottom} + above->BorderSpacing.Around;
    Top = SaturatedSum(std::int64_t{above->Top} + above->Height +
                       std::max({own_spacing, their_spacing, std::int64_t{0}}));
  }
}

void TControl::ScaleForPPI(int ppi, int design_ppi) {
  // A height of 0 means the theme's default size and is left unscaled.
  if (Font.Height != 0) Font.Height = ScaleFontHeight(Font.Height, ppi, design_ppi);
  Left = ScaleToPPI(Left, ppi, design_ppi);
  Top = ScaleToPPI(Top, ppi, design_ppi);
  Width = ScaleToPPI(Width, ppi, design_ppi);
  Height = ScaleToPPI(Height, ppi, design_ppi);
  for (int* s : {&BorderSpacing.Top, &BorderSpacing.Bottom, &BorderSpacing.Around})
    *s = ScaledSpacing(*s, ppi, design_ppi);
}

TWinControl::~TWinControl() {
  if (widget_) gtk_widget_destroy(widget_.get());
}

// Builds the widget only once. make_ref_sink takes ownership of the new widget, and the size
// request uses Width and Height, so scaling must happen before this call.
void TWinControl::CreateHandle() {
  if (widget_) return;
  widget_ = make_ref_sink(CreateWidget());
  gtk_widget_set_size_request(widget_.get(), Width, Height);
  gtk_widget_set_can_focus(widget_.get(), TabStop);
}

void TWinControl::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  if (p.name == "TabOrder") TabOrder = PropertyInteger(p);
  else if (p.name == "TabStop") TabStop = PropertyBoolean(p);
  else TControl::SetProperty(p, reader);
}
