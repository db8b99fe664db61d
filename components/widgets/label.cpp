#include "label.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "accel_caption.h"
#include "cairo_glue.h"
#include "exceptions.h"

namespace {

// A font description of our own.
using FontDescriptionPtr = OwnedPtr<PangoFontDescription, pango_font_description_free>;

double Channel(TColor color, int shift) {
  return static_cast<double>((color >> shift) & 0xFF) / 255.0;
}

// ---- The label as assistive technologies see it -------------------------------------------
// The form paints the label on its client area, so the toolkit's accessibility knows nothing
// of it. This object stands in for it: role label, the caption as drawn for its name, and its
// box for its extents; the form's client area lists it among its accessible children.

// The label's accessible object: an AtkObject with the component interface. GObject zeroes
// the fields; TLabel::Accessible fills them in.
struct LabelAccessible {
  AtkObject parent;
  const TLabel* label;  // nullptr once the label has been destroyed
  GtkWidget* canvas;    // the client area the label is painted on; outlives the label
};
struct LabelAccessibleClass {
  AtkObjectClass parent;
};

// AtkObject's own class, for chaining up.
AtkObjectClass* label_accessible_parent_class = nullptr;

LabelAccessible* AsLabelAccessible(gpointer object) {
  return static_cast<LabelAccessible*>(object);
}

AtkStateSet* LabelAccessibleStates(AtkObject* object) noexcept {
  AtkStateSet* states = label_accessible_parent_class->ref_state_set(object);
  LabelAccessible* self = AsLabelAccessible(object);
  if (!self->label) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  atk_state_set_add_state(states, ATK_STATE_ENABLED);
  atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  atk_state_set_add_state(states, ATK_STATE_VISIBLE);
  if (gtk_widget_get_mapped(self->canvas)) atk_state_set_add_state(states, ATK_STATE_SHOWING);
  return states;
}

gint LabelAccessibleIndex(AtkObject* object) noexcept {
  AtkObject* parent = atk_object_get_parent(object);
  if (!parent) return -1;
  const gint count = atk_object_get_n_accessible_children(parent);
  for (gint i = 0; i < count; ++i) {
    const RefPtr<AtkObject> child = take_ref(atk_object_ref_accessible_child(parent, i));
    if (child.get() == object) return i;
  }
  return -1;
}

void LabelAccessibleExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                            AtkCoordType coord_type) noexcept {
  LabelAccessible* self = AsLabelAccessible(component);
  *x = *y = *width = *height = -1;
  if (!self->label || !gtk_widget_get_realized(self->canvas)) return;
  // The box is in the client area's coordinates, and the client area has a window of its own.
  gint origin_x = 0, origin_y = 0;
  GdkWindow* window = gtk_widget_get_window(self->canvas);
  gdk_window_get_origin(window, &origin_x, &origin_y);
  if (coord_type == ATK_XY_WINDOW) {
    gint top_x = 0, top_y = 0;
    gdk_window_get_origin(gdk_window_get_toplevel(window), &top_x, &top_y);
    origin_x -= top_x;
    origin_y -= top_y;
  }
  *x = origin_x + self->label->Left;
  *y = origin_y + self->label->Top;
  *width = self->label->Width;
  *height = self->label->Height;
}

void LabelAccessibleClassInit(gpointer klass, gpointer) noexcept {
  label_accessible_parent_class = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
  AtkObjectClass* atk_class = ATK_OBJECT_CLASS(klass);
  atk_class->ref_state_set = LabelAccessibleStates;
  atk_class->get_index_in_parent = LabelAccessibleIndex;
}

void LabelAccessibleComponentInit(gpointer iface, gpointer) noexcept {
  static_cast<AtkComponentIface*>(iface)->get_extents = LabelAccessibleExtents;
}

GType LabelAccessibleType() {
  static const GType type = [] {
    const GType t = g_type_register_static_simple(
        ATK_TYPE_OBJECT, "TLabelAccessible", sizeof(LabelAccessibleClass), LabelAccessibleClassInit,
        sizeof(LabelAccessible), nullptr, static_cast<GTypeFlags>(0));
    const GInterfaceInfo component = {LabelAccessibleComponentInit, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
    return t;
  }();
  return type;
}

}  // namespace

TLabel::~TLabel() {
  if (!accessible_) return;
  AsLabelAccessible(accessible_.get())->label = nullptr;
  atk_object_notify_state_change(accessible_.get(), ATK_STATE_DEFUNCT, TRUE);
}

AtkObject* TLabel::Accessible(GtkWidget* canvas, AtkObject* parent) {
  if (!accessible_) {
    // The caption as drawn: without the accelerator marks. Made first, so that an error leaves
    // no half-made object behind.
    const std::string shown = ShowAccelChar ? ParseAccelCaption(Caption).text : Caption;
    accessible_ = take_ref(ATK_OBJECT(g_object_new(LabelAccessibleType(), nullptr)));
    LabelAccessible* self = AsLabelAccessible(accessible_.get());
    self->label = this;
    self->canvas = canvas;
    atk_object_set_name(accessible_.get(), shown.c_str());
    atk_object_set_role(accessible_.get(), ATK_ROLE_LABEL);
    atk_object_set_parent(accessible_.get(), parent);
  }
  return accessible_.get();
}

void TLabel::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  if (p.name == "Caption") Caption = p.value;
  // The box keeps its stored size, and the label paints no background of its own.
  else if (p.name == "AutoSize" || p.name == "ParentColor") RequirePropertyBoolean(p, false);
  else if (p.name == "ShowAccelChar") ShowAccelChar = PropertyBoolean(p);
  else TGraphicControl::SetProperty(p, reader);
}

std::string TLabel::LayoutKey() const {
  return Caption + '\n' + (ShowAccelChar ? "1" : "0") + (ParentFont ? "1" : "0") + '\n' +
         Font.Name + '\n' + std::to_string(Font.Height);
}

PangoLayout* TLabel::Layout(GtkWidget* canvas) {
  std::string key = LayoutKey();
  if (layout_ && made_from_.canvas == canvas && made_from_.style.get() == canvas->style &&
      made_from_.key == key) {
    return layout_.get();
  }
  layout_.reset();
  RefPtr<PangoLayout> layout = take_ref(gtk_widget_create_pango_layout(canvas, nullptr));
  const AccelCaption caption =
      ShowAccelChar ? ParseAccelCaption(Caption) : AccelCaption{Caption, -1, -1};
  pango_layout_set_text(layout.get(), caption.text.c_str(), static_cast<int>(caption.text.size()));
  if (!ParentFont) {
    const FontDescriptionPtr font(pango_font_description_copy(canvas->style->font_desc));
    if (!Font.Name.empty()) pango_font_description_set_family(font.get(), Font.Name.c_str());
    // A negative height is the character (em) height in pixels.
    if (Font.Height != 0)
      pango_font_description_set_absolute_size(font.get(), std::abs(Font.Height) * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
  }
  if (caption.underline_start >= 0) {
    const OwnedPtr<PangoAttrList, pango_attr_list_unref> attrs(pango_attr_list_new());
    PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    underline->start_index = static_cast<guint>(caption.underline_start);
    underline->end_index = static_cast<guint>(caption.underline_end);
    pango_attr_list_insert(attrs.get(), underline);
    pango_layout_set_attributes(layout.get(), attrs.get());
  }
  made_from_ = {make_ref(canvas->style), canvas, std::move(key)};
  layout_ = std::move(layout);
  return layout_.get();
}

void TLabel::AskAhead(GtkWidget* canvas) {
  PangoLayout* layout = Layout(canvas);
  // Brought up to date with the font options of a paint on the canvas's window, as the first
  // expose brings it, which then finds nothing changed and lays nothing out again; and the
  // fonts asked for with the very options that the layout will ask with.
  const CairoPtr window_cr(gdk_cairo_create(gtk_widget_get_window(canvas)));
  pango_cairo_update_layout(window_cr.get(), layout);
  PangoContext* context = pango_layout_get_context(layout);
  const FontDescriptionPtr font(
      pango_font_description_copy(pango_context_get_font_description(context)));
  if (const PangoFontDescription* own = pango_layout_get_font_description(layout))
    pango_font_description_merge(font.get(), own, TRUE);
  // The font map keeps the font set, and its fonts are matched on Pango's thread meanwhile.
  const RefPtr<PangoFontset> fonts = take_ref(
      pango_context_load_fontset(context, font.get(), pango_context_get_language(context)));
}

void TLabel::Prepare(GtkWidget* canvas) {
  PangoLayout* layout = Layout(canvas);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  // Drawn once on a throw-away pixmap of the window's depth, through the same X backend as the
  // paint on the window: its glyphs are rendered with the very fonts (cairo's scaled fonts) that
  // the paint draws with and sent to the X server's glyph set, which the paint then finds
  // filled. (Drawn on an image in this process instead, the glyphs would go through pixman's
  // glyph cache, 256 KiB of memory for a dozen glyphs, and still have to be sent at the paint.)
  // The pixmap covers the layout, as glyphs wholly outside a surface are not drawn at all.
  const RefPtr<GdkPixmap> pixmap = take_ref(gdk_pixmap_new(
      gtk_widget_get_window(canvas), std::max(1, logical.width), std::max(1, logical.height), -1));
  const CairoPtr cr(gdk_cairo_create(pixmap.get()));
  pango_cairo_show_layout(cr.get(), layout);
}

void TLabel::Paint(cairo_t* cr, GtkWidget* canvas) {
  PangoLayout* layout = Layout(canvas);
  if (ParentFont || Font.Color == clDefault) {
    gdk_cairo_set_source_color(cr, &canvas->style->fg[GTK_STATE_NORMAL]);
  } else {
    cairo_set_source_rgb(cr, Channel(Font.Color, 0), Channel(Font.Color, 8),
                         Channel(Font.Color, 16));
  }
  cairo_move_to(cr, Left, Top);
  pango_cairo_update_layout(cr, layout);
  pango_cairo_show_layout(cr, layout);
}
