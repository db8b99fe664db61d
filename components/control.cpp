/*
 * Reads a control's properties from a form definition, places the control by its anchors and
 * scales its geometry for a screen's pixel density. Each SetProperty matches a property name
 * exactly and hands any name it does not know to its base class, from TWinControl through TControl
 * to TComponent. TWinControl owns a GTK widget, which CreateHandle creates once from Width, Height
 * and TabStop as they are at that moment.
 */
#include "control.h"

#include <algorithm>

#include "exceptions.h"
#include "scaling.h"

namespace {

// Only these three sides are accepted; any other value, such as asrLeft, throws an Exception
// naming the property.
TAnchorSideReference ParseSide(const DefinitionProperty& p) {
  if (p.value == "asrTop") return TAnchorSideReference::asrTop;
  if (p.value == "asrBottom") return TAnchorSideReference::asrBottom;
  if (p.value == "asrCenter") return TAnchorSideReference::asrCenter;
  throw Exception("property " + p.name + ": unknown anchor side \"" + p.value + "\"");
}

// Only these two colour names are known; any other value throws.
TColor ParseColor(const DefinitionProperty& p) {
  if (p.value == "clGray") return clGray;
  if (p.value == "clDefault") return clDefault;
  throw Exception("property " + p.name + ": unknown colour \"" + p.value + "\"");
}

TCursor ParseCursor(const DefinitionProperty& p) {
  if (p.value == "crHandPoint") return TCursor::crHandPoint;
  if (p.value == "crDefault") return TCursor::crDefault;
  throw Exception("property " + p.name + ": unknown cursor \"" + p.value + "\"");
}

int ScaledSpacing(int value, int ppi) { return value == 0 ? 0 : ScaleToPPI(value, ppi); }

}  // namespace

void TControl::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  const std::string& n = p.name;
  // Names are compared case-sensitively. Control references are set through a lambda that captures
  // this, and the assignment happens only when the reader calls that lambda.
  if (n == "Left") Left = PropertyInteger(p);
  else if (n == "Top") Top = PropertyInteger(p);
  else if (n == "Width") Width = PropertyInteger(p);
  else if (n == "Height") Height = PropertyInteger(p);
  else if (n == "BorderSpacing.Left") BorderSpacing.Left = PropertyInteger(p);
  else if (n == "BorderSpacing.Top") BorderSpacing.Top = PropertyInteger(p);
  else if (n == "BorderSpacing.Right") BorderSpacing.Right = PropertyInteger(p);
  else if (n == "BorderSpacing.Bottom") BorderSpacing.Bottom = PropertyInteger(p);
  else if (n == "BorderSpacing.Around") BorderSpacing.Around = PropertyInteger(p);
  else if (n == "AnchorSideLeft.Control")
    reader.Reference(p, [this](TComponent* c) { AnchorSideLeft.Control = c; });
  else if (n == "AnchorSideLeft.Side") AnchorSideLeft.Side = ParseSide(p);
  else if (n == "AnchorSideTop.Control")
    reader.Reference(p, [this](TComponent* c) { AnchorSideTop.Control = c; });
  else if (n == "AnchorSideTop.Side") AnchorSideTop.Side = ParseSide(p);
  else if (n == "Font.Name") Font.Name = p.value;
  else if (n == "Font.Height") Font.Height = PropertyInteger(p);
  else if (n == "Font.Color") Font.Color = ParseColor(p);
  else if (n == "ParentFont") ParentFont = PropertyBoolean(p);
  else if (n == "Cursor") Cursor = ParseCursor(p);
  else TComponent::SetProperty(p, reader);
}

// Only a left anchor to the form's centre changes Left; every other left anchor leaves it as read.
void TControl::ApplyAnchors(int client_width, const TComponent* form) {
  if (AnchorSideLeft.Control == form && AnchorSideLeft.Side == TAnchorSideReference::asrCenter)
    Left = CenteredLeft(client_width, Width);

  // Example: BorderSpacing.Top 4 and Around 6 give 10.
  const int own_spacing = BorderSpacing.Top + BorderSpacing.Around;
  if (AnchorSideTop.Control == form && AnchorSideTop.Side == TAnchorSideReference::asrTop) {
    // A negative spacing is clamped to 0.
    Top = std::max(own_spacing, 0);  // the form adds no child spacing of its own
  } else if (auto* above = dynamic_cast<TControl*>(AnchorSideTop.Control);
             above && AnchorSideTop.Side == TAnchorSideReference::asrBottom) {
    // The gap is the larger of the two spacings, not their sum. Example: the control above has Top
    // 20, Height 30 and Bottom 8, and own_spacing is 10, so Top becomes 60. The control above must
    // be placed first.
    const int their_spacing = above->BorderSpacing.Bottom + above->BorderSpacing.Around;
    Top = above->Top + above->Height + std::max({own_spacing, their_spacing, 0});
  }
}

void TControl::ScaleForPPI(int ppi) {
  // A Font.Height of 0 stays 0.
  if (Font.Height != 0) Font.Height = ScaleFontHeight(Font.Height, ppi);
  // Values are scaled in place, so a second call would scale them again.
  Left = ScaleToPPI(Left, ppi);
  Top = ScaleToPPI(Top, ppi);
  Width = ScaleToPPI(Width, ppi);
  Height = ScaleToPPI(Height, ppi);
  for (int* s : {&BorderSpacing.Left, &BorderSpacing.Top, &BorderSpacing.Right,
                 &BorderSpacing.Bottom, &BorderSpacing.Around})
    *s = ScaledSpacing(*s, ppi);
}

// gtk_widget_destroy detaches the widget from any parent, and the unref drops the reference taken
// by g_object_ref_sink in CreateHandle.
TWinControl::~TWinControl() {
  if (widget_) {
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
  }
}

void TWinControl::CreateHandle() {
  // A second call keeps the first widget.
  if (widget_) return;
  widget_ = CreateWidget();
  // Taking the floating reference keeps the widget alive until the destructor, even after a
  // container releases it.
  g_object_ref_sink(widget_);
  // Later changes to Width, Height or TabStop are not passed on to the widget here.
  gtk_widget_set_size_request(widget_, Width, Height);
  gtk_widget_set_can_focus(widget_, TabStop);
}

void TWinControl::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  if (p.name == "TabOrder") TabOrder = PropertyInteger(p);
  else if (p.name == "TabStop") TabStop = PropertyBoolean(p);
  else TControl::SetProperty(p, reader);
}
