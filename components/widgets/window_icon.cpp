// The window icon. GTK+ 2, given an icon list, converts every image of it for _NET_WM_ICON into
// one list of the whole icon list, and builds the WM_HINTS pixmap through its general drawing
// path (shared-memory scratch images, and a mask drawn with one line request per run of opaque
// pixels). Here _NET_WM_ICON is written band by band from the one image, the pixmap is filled
// directly from it (see server_pixmap.h) and the mask is sent as one bitmap, for the images and
// visuals where that gives the same values; any other takes the toolkit's own conversion. A
// dialog's WM_HINTS names the pixmap and mask of the window it belongs to.
#include "window_icon.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "exceptions.h"
#include "refptr.h"
#include "server_pixmap.h"

namespace {

// Where a window keeps the icon SetWindowIcon gave it.
constexpr char kIconKey[] = "window-icon";
// The alpha from which a pixel belongs to the icon's mask: the toolkit's own threshold.
constexpr int kMaskAlphaThreshold = 128;
constexpr int kRgbaBytes = 4;
constexpr int kBitsPerByte = 8;
constexpr int kIconBandRows = 32;
// The words before an image's pixels in _NET_WM_ICON: its width and height.
constexpr std::size_t kIconSizeWords = 2;
constexpr int kCardinalBits = 32;

// The mask: one bit per pixel, set where the image is at least half opaque, rows padded to
// whole bytes with the leftmost pixel in the lowest bit (the X bitmap file layout).
GdkBitmap* NewMask(GdkWindow* root, const GdkPixbuf* image) {
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int row_bytes = (width + kBitsPerByte - 1) / kBitsPerByte;
  std::vector<gchar> bits(static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(height));
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  const int rowstride = gdk_pixbuf_get_rowstride(image);
  for (int y = 0; y < height; ++y) {
    const guchar* alpha = pixels + static_cast<std::ptrdiff_t>(y) * rowstride + (kRgbaBytes - 1);
    auto* out = reinterpret_cast<guchar*>(bits.data()) + static_cast<std::ptrdiff_t>(y) * row_bytes;
    for (int x = 0; x < width; ++x, alpha += kRgbaBytes) {
      if (*alpha >= kMaskAlphaThreshold) out[x / kBitsPerByte] |= 1u << (x % kBitsPerByte);
    }
  }
  return gdk_bitmap_create_from_data(root, bits.data(), width, height);
}

bool IsRgba(const GdkPixbuf* image) {
  return gdk_pixbuf_get_has_alpha(image) && gdk_pixbuf_get_n_channels(image) == kRgbaBytes;
}

// _NET_WM_ICON: width, height, then one ARGB value per pixel, row after row, as a list of
// 32-bit cardinals (held in longs, as Xlib takes format-32 data). Sent a band of rows per
// request, the first replacing the property and the others appended, so that no list of the
// whole image is ever held. Before the window is mapped no window manager reads it.
void SetNetWmIcon(GdkWindow* window, const GdkPixbuf* image) {
  GdkAtom property = gdk_atom_intern_static_string("_NET_WM_ICON");
  GdkAtom cardinal = gdk_atom_intern_static_string("CARDINAL");
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  const int rowstride = gdk_pixbuf_get_rowstride(image);
  std::vector<gulong> values(kIconSizeWords + static_cast<std::size_t>(width) * kIconBandRows);
  values[0] = static_cast<gulong>(width);
  values[1] = static_cast<gulong>(height);
  std::size_t used = kIconSizeWords;
  GdkPropMode mode = GDK_PROP_MODE_REPLACE;
  for (int first = 0; first < height || mode == GDK_PROP_MODE_REPLACE; first += kIconBandRows) {
    for (int y = first; y < std::min(first + kIconBandRows, height); ++y) {
      const guchar* in = pixels + static_cast<std::ptrdiff_t>(y) * rowstride;
      gulong* out = values.data() + used;
      for (int x = 0; x < width; ++x, in += kRgbaBytes) {
        out[x] = static_cast<gulong>(in[3]) << 24 | static_cast<gulong>(in[0]) << 16 |
                 static_cast<gulong>(in[1]) << 8 | static_cast<gulong>(in[2]);
      }
      used += static_cast<std::size_t>(width);
    }
    gdk_property_change(window, property, cardinal, kCardinalBits, mode,
                        reinterpret_cast<const guchar*>(values.data()), static_cast<gint>(used));
    mode = GDK_PROP_MODE_APPEND;
    used = 0;
  }
}

// The WM_HINTS pixmap and mask of the icon.
struct IconPixmap {
  RefPtr<GdkPixmap> pixmap;
  RefPtr<GdkBitmap> mask;
};

IconPixmap RenderIconPixmap(GdkWindow* window, GdkPixbuf* icon) {
  GdkScreen* screen = gdk_drawable_get_screen(window);
  GdkColormap* colormap = gdk_screen_get_system_colormap(screen);
  IconPixmap rendered;
  if (IsRgba(icon)) rendered.pixmap = NewPixmapOfPicture(colormap, icon);
  if (rendered.pixmap) {
    rendered.mask = take_ref(NewMask(gdk_screen_get_root_window(screen), icon));
    return rendered;
  }
  GdkPixmap* pixmap = nullptr;
  GdkBitmap* mask = nullptr;
  gdk_pixbuf_render_pixmap_and_mask_for_colormap(icon, colormap, &pixmap, &mask,
                                                 kMaskAlphaThreshold);
  rendered.pixmap = take_ref(pixmap);
  rendered.mask = take_ref(mask);
  return rendered;
}

// The icon a window was given: the picture, and the pixmap and mask made of it on the X server.
// A dialog of the window names the same pixmap and mask in its own WM_HINTS (the server keeps
// them once, and they are not drawn again).
struct GivenIcon {
  RefPtr<GdkPixbuf> picture;
  IconPixmap rendered;
};

// Another holder of the same picture, pixmap and mask.
GivenIcon Share(const GivenIcon& icon) {
  return {make_ref(icon.picture.get()),
          {make_ref(icon.rendered.pixmap.get()), make_ref(icon.rendered.mask.get())}};
}

void DeleteGivenIcon(gpointer icon) noexcept { delete static_cast<GivenIcon*>(icon); }

// Gives the realized `window` the icon. The pixmap and mask are made here unless they already
// lie on the window's screen; the window keeps its own copy for its dialogs.
void GiveIcon(GtkWidget* window, GivenIcon icon) {
  GdkWindow* native = gtk_widget_get_window(window);
  GdkPixbuf* picture = icon.picture.get();
  if (!icon.rendered.pixmap ||
      gdk_drawable_get_screen(icon.rendered.pixmap.get()) != gdk_drawable_get_screen(native)) {
    icon.rendered = RenderIconPixmap(native, picture);
  }
  if (IsRgba(picture) && gdk_pixbuf_get_bits_per_sample(picture) == kBitsPerByte) {
    SetNetWmIcon(native, picture);
  } else {
    GList one = {picture, nullptr, nullptr};
    gdk_window_set_icon_list(native, &one);  // the toolkit converts any other layout
  }
  // The window keeps its own references.
  gdk_window_set_icon(native, nullptr, icon.rendered.pixmap.get(), icon.rendered.mask.get());
  g_object_set_data_full(G_OBJECT(window), kIconKey, new GivenIcon(std::move(icon)),
                         DeleteGivenIcon);
}

// The dialog's native window is made: it takes the icon before it is mapped. Each realization
// makes a new native window, which takes it again.
void GiveIconOnRealize(GtkWidget* dialog, gpointer icon) noexcept {
  Guarded([&] { GiveIcon(dialog, Share(*static_cast<const GivenIcon*>(icon))); });
}

void ReleaseIcon(gpointer icon, GClosure*) noexcept { DeleteGivenIcon(icon); }

}  // namespace

void SetWindowIcon(GtkWidget* window, GdkPixbuf* icon) { GiveIcon(window, {make_ref(icon), {}}); }

void InheritWindowIcon(GtkWidget* dialog, GtkWindow* parent) {
  if (!parent) return;
  const auto* icon = static_cast<const GivenIcon*>(g_object_get_data(G_OBJECT(parent), kIconKey));
  if (!icon) return;
  if (gtk_widget_get_realized(dialog)) {
    GiveIcon(dialog, Share(*icon));
    return;
  }
  // Not realized here: a top-level window realized before it is shown is made at its smallest
  // size, and the toolkit sizes it only as it maps it, so that its first paint shows the small
  // layout; the chooser also keeps its panes' division from it. The toolkit realizes it inside
  // gtk_widget_show at its final size, and the icon is set right after. The handler holds its
  // own references to the icon for as long as it is connected (the parent may go first).
  g_signal_connect_data(dialog, "realize", G_CALLBACK(GiveIconOnRealize),
                        new GivenIcon(Share(*icon)), ReleaseIcon, G_CONNECT_AFTER);
}
