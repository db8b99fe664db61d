#include "server_pixmap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Bits of each colour channel of a visual whose pixels are filled in directly.
constexpr int kDirectChannelBits = 8;
// Bits per pixel of the pixmap images filled in directly.
constexpr int kDirectBitsPerPixel = 32;
constexpr int kPixelBytes = 4;
// Channels of an 8-bit RGB picture; one more with alpha.
constexpr int kRgbChannels = 3;
// Rows sent in one PutImage request: a band of a few tens of kilobytes.
constexpr int kBandRows = 32;
constexpr GdkByteOrder kHostByteOrder =
    G_BYTE_ORDER == G_LITTLE_ENDIAN ? GDK_LSB_FIRST : GDK_MSB_FIRST;

// Where the colour channels lie in a pixel value, and the bits that no channel uses.
struct PixelLayout {
  int red = 0;
  int green = 0;
  int blue = 0;
  std::uint32_t unused = 0;
};

bool DirectLayout(const GdkVisual* visual, PixelLayout& layout) {
  if (visual->type != GDK_VISUAL_TRUE_COLOR) return false;
  if (visual->red_prec != kDirectChannelBits || visual->green_prec != kDirectChannelBits ||
      visual->blue_prec != kDirectChannelBits) {
    return false;
  }
  layout = {visual->red_shift, visual->green_shift, visual->blue_shift,
            ~(visual->red_mask | visual->green_mask | visual->blue_mask)};
  return true;
}

bool IsRgb8(const GdkPixbuf* picture) {
  const int channels = gdk_pixbuf_get_n_channels(picture);
  return gdk_pixbuf_get_colorspace(picture) == GDK_COLORSPACE_RGB &&
         gdk_pixbuf_get_bits_per_sample(picture) == kDirectChannelBits &&
         channels == kRgbChannels + (gdk_pixbuf_get_has_alpha(picture) ? 1 : 0);
}

// The pixel values of rows [first, first + count) of the picture, `stride` values per row.
// `Layout` gives the channels' places; with the usual one (red, green, blue from the top byte
// down) fixed at compile time the loop is a few instructions per pixel.
template <class Layout>
void ConvertRows(const GdkPixbuf* picture, const Layout& layout, int first, int count,
                 std::size_t stride, std::uint32_t* out) {
  const int width = gdk_pixbuf_get_width(picture);
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const int rowstride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_read_pixels(picture);
  for (int row = 0; row < count; ++row) {
    const guchar* in = pixels + static_cast<std::ptrdiff_t>(first + row) * rowstride;
    std::uint32_t* to = out + static_cast<std::size_t>(row) * stride;
    for (int x = 0; x < width; ++x, in += channels) {
      to[x] = layout.unused | static_cast<std::uint32_t>(in[0]) << layout.red |
              static_cast<std::uint32_t>(in[1]) << layout.green |
              static_cast<std::uint32_t>(in[2]) << layout.blue;
    }
  }
}

// The usual true-colour layout: 0x00RRGGBB with the top byte unused.
struct UsualLayout {
  static constexpr int red = 16;
  static constexpr int green = 8;
  static constexpr int blue = 0;
  static constexpr std::uint32_t unused = 0xFF000000u;
};

bool IsUsual(const PixelLayout& layout) {
  return layout.red == UsualLayout::red && layout.green == UsualLayout::green &&
         layout.blue == UsualLayout::blue && layout.unused == UsualLayout::unused;
}

void ConvertRowsFor(const GdkPixbuf* picture, const PixelLayout& layout, int first, int count,
                    std::size_t stride, std::uint32_t* out) {
  if (IsUsual(layout)) ConvertRows(picture, UsualLayout(), first, count, stride, out);
  else ConvertRows(picture, layout, first, count, stride, out);
}

// Sends the picture to `pixmap` band by band; false, with nothing sent, when the server keeps
// pixmaps of this depth in another pixel size or byte order than this machine's 32-bit words.
bool SendPicture(GdkPixmap* pixmap, GdkVisual* visual, const PixelLayout& layout,
                 const GdkPixbuf* picture) {
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  // A plain client-side image (not shared memory): PutImage sends its rows with the request.
  const RefPtr<GdkImage> band =
      take_ref(gdk_image_new(GDK_IMAGE_NORMAL, visual, width, std::min(height, kBandRows)));
  if (!band) return false;
  if (band->bits_per_pixel != kDirectBitsPerPixel || band->byte_order != kHostByteOrder)
    return false;
  const auto stride = static_cast<std::size_t>(band->bpl / kPixelBytes);
  // The image's own rows, allocated by the C library and so aligned for 32-bit words.
  auto* values = static_cast<std::uint32_t*>(band->mem);
  const RefPtr<GdkGC> context = take_ref(gdk_gc_new(pixmap));
  for (int first = 0; first < height; first += kBandRows) {
    const int count = std::min(kBandRows, height - first);
    ConvertRowsFor(picture, layout, first, count, stride, values);
    gdk_draw_image(pixmap, context.get(), band.get(), 0, 0, 0, first, width, count);
  }
  return true;
}

}  // namespace

RefPtr<GdkPixmap> NewPixmapOfPicture(GdkColormap* colormap, const GdkPixbuf* picture) {
  GdkVisual* visual = gdk_colormap_get_visual(colormap);
  PixelLayout layout;
  if (!IsRgb8(picture) || !DirectLayout(visual, layout)) return nullptr;
  GdkScreen* screen = gdk_colormap_get_screen(colormap);
  RefPtr<GdkPixmap> pixmap =
      take_ref(gdk_pixmap_new(gdk_screen_get_root_window(screen), gdk_pixbuf_get_width(picture),
                              gdk_pixbuf_get_height(picture), visual->depth));
  gdk_drawable_set_colormap(pixmap.get(), colormap);
  if (!SendPicture(pixmap.get(), visual, layout, picture)) pixmap.reset();
  return pixmap;
}
