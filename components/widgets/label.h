// TLabel: text without a window of its own, drawn from its box's top-left corner and clipped
// to the box; no background, so the form shows through.
#pragma once

#include <memory>
#include <string>

#include "accel_caption.h"
#include "control.h"
#include "layout_prefetch.h"
#include "libc_glue.h"

class TLabel : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  const char* ClassName() const override { return "TLabel"; }

  // The box never sizes itself to the caption (AutoSize) and paints no background, not even
  // the form's (ParentColor): a definition may store both as False only.
  std::string Caption;
  bool ShowAccelChar = true;  // '&' marks the underlined character, "&&" draws one '&'

  ~TLabel() override;

  void SetProperty(const DefinitionProperty& p, DefinitionReader& reader) override;
  // Lays the caption out at the first paint and keeps the layout, with its font, for later
  // exposes while the caption, the font and the canvas's style stay the same.
  void Paint(cairo_t* cr, GtkWidget* canvas) const override;
  // Starts laying the caption out on a thread of its own, for the first paint to take.
  void Prepare(GtkWidget* canvas) const override;

  // What assistive technologies (screen readers) are told of the label, which has no widget:
  // an accessible object with the role of a label, the caption as drawn for its name, and the
  // box on `canvas` for its extents, a child of `parent` (the canvas's accessible object).
  // Made at the first call; the label keeps it and marks it defunct when destroyed.
  AtkObject* Accessible(GtkWidget* canvas, AtkObject* parent) const;

 private:
  // The caption as drawn, and its font (none: the canvas's own), taken from the label and the
  // canvas on the main thread.
  struct CaptionText {
    AccelCaption caption;
    OwnedPtr<PangoFontDescription, pango_font_description_free> font;
  };
  CaptionText Shown(GtkWidget* canvas) const;
  // Sets the text, font and underline of `layout`; uses nothing but `shown`.
  static void Fill(PangoLayout* layout, const CaptionText& shown);
  PangoLayout* Layout(GtkWidget* canvas) const;
  std::string LayoutKey() const;

  mutable RefPtr<AtkObject> accessible_;
  mutable RefPtr<PangoLayout> layout_;                // the caption laid out, once painted
  mutable std::unique_ptr<LayoutPrefetch> prepared_;  // or being laid out ahead, until painted
  // What the layout (or the one under way) was made from.
  struct MadeFrom {
    RefPtr<GtkStyle> style;  // the canvas's style
    const GtkWidget* canvas = nullptr;
    std::string key;  // the caption and font, as LayoutKey gives them
  };
  mutable MadeFrom made_from_;
};
