/*
 * Reads TLabel's stored properties and paints its caption onto the form's cairo context with
 * Pango. Paint removes the accelerator marks when ShowAccelChar is set, lays out the text in the
 * canvas widget's font or the label's own, underlines the marked character, and draws it at Left,
 * Top in the label's colour or the style's foreground colour.
 */
#include "label.h"

#include <pango/pangocairo.h>

#include <cstdlib>

#include "accel_caption.h"
#include "exceptions.h"

namespace {

struct PangoAttrListUnref {
  void operator()(PangoAttrList* list) const noexcept { pango_attr_list_unref(list); }
};
struct PangoFontDescriptionFree {
  void operator()(PangoFontDescription* d) const noexcept { pango_font_description_free(d); }
};

// One colour byte scaled to 0..1. Red is the low byte, so 0x0000FF gives red 1.0, green 0 and blue
// 0.
double Channel(TColor color, int shift) { return static_cast<double>((color >> shift) & 0xFF) / 255.0; }

}  // namespace

void TLabel::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  // Names not handled here pass on to TGraphicControl.
  if (p.name == "Caption") Caption = p.value;
  else if (p.name == "AutoSize") AutoSize = PropertyBoolean(p);
  else if (p.name == "ParentColor") ParentColor = PropertyBoolean(p);
  else if (p.name == "ShowAccelChar") ShowAccelChar = PropertyBoolean(p);
  else TGraphicControl::SetProperty(p, reader);
}

void TLabel::Paint(cairo_t* cr, GtkWidget* canvas) const {
  AccelCaption shown;
  if (ShowAccelChar)
    shown = ParseAccelCaption(Caption);
  else
    shown.text = Caption;

  GObjectPtr<PangoLayout> layout(gtk_widget_create_pango_layout(canvas, nullptr));
  // The explicit byte length means no terminator is needed.
  pango_layout_set_text(layout.get(), shown.text.c_str(), static_cast<int>(shown.text.size()));
  if (!ParentFont) {
    std::unique_ptr<PangoFontDescription, PangoFontDescriptionFree> font(
        pango_font_description_copy(canvas->style->font_desc));
    if (!Font.Name.empty()) pango_font_description_set_family(font.get(), Font.Name.c_str());
    // A negative height is the character (em) height in pixels.
    if (Font.Height != 0)
      pango_font_description_set_absolute_size(font.get(), std::abs(Font.Height) * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
  }
  // A negative start means no character is marked; the indices are byte offsets into shown.text.
  if (shown.underline_start >= 0) {
    std::unique_ptr<PangoAttrList, PangoAttrListUnref> attrs(pango_attr_list_new());
    PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    underline->start_index = static_cast<guint>(shown.underline_start);
    underline->end_index = static_cast<guint>(shown.underline_end);
    pango_attr_list_insert(attrs.get(), underline);
    pango_layout_set_attributes(layout.get(), attrs.get());
  }

  // With ParentFont set, the label's colour is ignored as well as its font.
  if (ParentFont || Font.Color == clDefault) {
    gdk_cairo_set_source_color(cr, &canvas->style->fg[GTK_STATE_NORMAL]);
  } else {
    cairo_set_source_rgb(cr, Channel(Font.Color, 0), Channel(Font.Color, 8), Channel(Font.Color, 16));
  }
  // Clipping to the label's box is done by the caller, so the text is simply drawn from the
  // top-left corner.
  cairo_move_to(cr, Left, Top);
  // Brings the layout up to date with the context's current transformation and font options before
  // drawing.
  pango_cairo_update_layout(cr, layout.get());
  pango_cairo_show_layout(cr, layout.get());
}
