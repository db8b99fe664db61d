#include "bitbtn.h"

#include <utility>

#include "cairo_glue.h"
#include "exceptions.h"
#include "glyph_states.h"
#include "picture_resource.h"

namespace {

// The pointer shown over a button with the hand cursor (the hand2 shape of the cursor font).
constexpr GdkCursorType kHandCursor = GDK_HAND2;

using PixelTransform = void (*)(std::uint8_t* rgba, std::size_t count);

// A copy of an RGBA pixbuf with `transform` applied to every row.
RefPtr<GdkPixbuf> Transformed(const GdkPixbuf* source, PixelTransform transform) {
  RefPtr<GdkPixbuf> copy = take_ref(gdk_pixbuf_copy(source));
  const int width = gdk_pixbuf_get_width(copy.get());
  const int rowstride = gdk_pixbuf_get_rowstride(copy.get());
  guchar* pixels = gdk_pixbuf_get_pixels(copy.get());
  for (int y = 0; y < gdk_pixbuf_get_height(copy.get()); ++y)
    transform(pixels + static_cast<std::size_t>(y) * rowstride, static_cast<std::size_t>(width));
  return copy;
}

// The glyph's states are made and drawn over RGBA pixels: an opaque picture (a JPEG, a 24-bit
// bitmap) gets a solid alpha channel, as an opaque icon does.
RefPtr<GdkPixbuf> WithAlpha(RefPtr<GdkPixbuf> picture) {
  if (!picture || gdk_pixbuf_get_has_alpha(picture.get())) return picture;
  RefPtr<GdkPixbuf> solid = take_ref(gdk_pixbuf_add_alpha(picture.get(), FALSE, 0, 0, 0));
  if (!solid) throw Exception("Not enough memory for the button's glyph");
  return solid;
}

}  // namespace

void TBitBtn::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  if (p.name == "Caption") {
    Caption = p.value;
  } else if (p.name == "Glyph") {
    Glyph = WithAlpha(reader.Picture(p, PictureKind::Picture));
  } else if (p.name == "Cursor") {
    Cursor = PropertyEnum<TCursor>(
        p, {{"crDefault", TCursor::crDefault}, {"crHandPoint", TCursor::crHandPoint}});
  } else if (p.name == "OnClick") {
    OnClick = reader.Handler(p);
  } else {
    TWinControl::SetProperty(p, reader);
  }
}

const GdkPixbuf* TBitBtn::GlyphFor(GtkStateType gtk_state) {
  GlyphState state = kNormal;
  PixelTransform transform = nullptr;
  switch (gtk_state) {
    case GTK_STATE_PRELIGHT:
      state = kHot;
      transform = LightenPixels;
      break;
    case GTK_STATE_ACTIVE:
      state = kPressed;
      transform = DarkenPixels;
      break;
    case GTK_STATE_INSENSITIVE:
      state = kDisabled;
      transform = GreyPixels;
      break;
    default:
      return Glyph.get();
  }
  if (!glyph_states_[state]) glyph_states_[state] = Transformed(Glyph.get(), transform);
  return glyph_states_[state].get();
}

GtkWidget* TBitBtn::CreateWidget() {
  GtkWidget* button = gtk_button_new();
  // Glyph and caption form one group, centred in the button at their natural sizes.
  GtkWidget* centre = gtk_alignment_new(0.5f, 0.5f, 0.0f, 0.0f);
  GtkWidget* row = gtk_hbox_new(FALSE, Spacing);
  if (Glyph) {
    Glyph = WithAlpha(std::move(Glyph));  // one given in code may still be opaque
    for (RefPtr<GdkPixbuf>& made : glyph_states_) made.reset();  // made anew from this glyph
    // Our own widget, not the button's image, so the glyph shows whatever the desktop's
    // setting for images on buttons says; it is drawn per state in OnGlyphExpose.
    GtkWidget* image = gtk_image_new_from_pixbuf(Glyph.get());
    g_signal_connect(image, "expose-event", G_CALLBACK(OnGlyphExpose), this);
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(row), gtk_label_new(Caption.c_str()), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(centre), row);
  gtk_container_add(GTK_CONTAINER(button), centre);

  g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), this);
  if (Cursor == TCursor::crHandPoint)
    g_signal_connect(button, "enter-notify-event", G_CALLBACK(OnPointerEnter), this);
  return button;
}

void TBitBtn::OnClicked(GtkButton*, gpointer self) noexcept {
  Guarded([&] {
    auto* button = static_cast<TBitBtn*>(self);
    if (button->OnClick) button->OnClick(button);
  });
}

// The hand is given to the button's input window when the pointer enters it (the server shows
// it from then on), not when the window is made: the desktop's cursor theme is read from the
// disk for it (its folders, its index and the cursor's file), which after a log-in, with little
// of it in memory, would hold up the window's first paint. A window made anew (realized again)
// gets the hand again at the next entry.
gboolean TBitBtn::OnPointerEnter(GtkWidget* button, GdkEventCrossing*, gpointer) noexcept {
  Guarded([&] {
    GdkWindow* input = gtk_button_get_event_window(GTK_BUTTON(button));
    if (input == nullptr || gdk_window_get_cursor(input) != nullptr) return;
    const OwnedPtr<GdkCursor, gdk_cursor_unref> hand(
        gdk_cursor_new_for_display(gtk_widget_get_display(button), kHandCursor));
    gdk_window_set_cursor(input, hand.get());
  });
  return FALSE;  // the button's own handler makes it look hot
}

gboolean TBitBtn::OnGlyphExpose(GtkWidget* image, GdkEventExpose* event, gpointer self) noexcept {
  Guarded([&] {
    const GdkPixbuf* glyph = static_cast<TBitBtn*>(self)->GlyphFor(gtk_widget_get_state(image));
    GtkAllocation a;
    gtk_widget_get_allocation(image, &a);
    const int x = a.x + (a.width - gdk_pixbuf_get_width(glyph)) / 2;
    const int y = a.y + (a.height - gdk_pixbuf_get_height(glyph)) / 2;
    const CairoPtr cr(gdk_cairo_create(event->window));
    gdk_cairo_region(cr.get(), event->region);
    cairo_clip(cr.get());
    // Blended onto the button face through its straight alpha.
    gdk_cairo_set_source_pixbuf(cr.get(), glyph, x, y);
    cairo_paint(cr.get());
  });
  return TRUE;  // drawn: the image's own drawing would apply the theme's state effects
}
