// TLabel: text without a window of its own, drawn from its box's top-left corner and clipped
// to the box; no background, so the form shows through.
#pragma once

#include <string>

#include "accel_caption.h"
#include "control.h"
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
  // Lays the caption out at the first paint, unless Prepare has, and keeps the layout, with its
  // font, for later exposes while the caption, the font and the canvas's style stay the same.
  void Paint(cairo_t* cr, GtkWidget* canvas) override;
  // Makes the caption's layout for drawing on `canvas`, with the font options of a paint on its
  // window, and asks for its fonts, which Pango then matches on its own thread.
  void AskAhead(GtkWidget* canvas) override;
  // Lays the caption out and renders its glyphs, so that the first paint only draws: the text
  // is shaped and its glyphs rendered and sent to the X server while the window is being mapped.
  void Prepare(GtkWidget* canvas) override;

  // What assistive technologies (screen readers) are told of the label, which has no widget:
  // an accessible object with the role of a label, the caption as drawn for its name, and the
  // box on `canvas` for its extents, a child of `parent` (the canvas's accessible object).
  // Made at the first call; the label keeps it and marks it defunct when destroyed.
  AtkObject* Accessible(GtkWidget* canvas, AtkObject* parent);

 private:
  // The layout of the caption for `canvas`: the one kept, if it is still current, or a new one.
  PangoLayout* Layout(GtkWidget* canvas);
  std::string LayoutKey() const;

  RefPtr<AtkObject> accessible_;
  RefPtr<PangoLayout> layout_;  // the caption laid out
  // What the layout was made from.
  struct MadeFrom {
    RefPtr<GtkStyle> style;  // the canvas's style
    const GtkWidget* canvas = nullptr;
    std::string key;  // the caption and font, as LayoutKey gives them
  };
  MadeFrom made_from_;
};
