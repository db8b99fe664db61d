// Fuzzes the pictures carried decoded (GdkPixdata streams): LoadPicture of the input handed over
// as a resource's bytes, whose pixels it wraps where they lie. Inputs of any other format go to
// GdkPixbuf's loaders, which are not this program's code, and are left out.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "decoder_checks.h"
#include "exceptions.h"
#include "glib_glue.h"
#include "picture_file.h"
#include "picture_resource.h"

namespace {

// A wrapped picture: every one of its rows lies inside the stream, and reading each byte of them
// stays there (AddressSanitizer reports a read past the copy of the input otherwise).
void CheckWrapped(GBytes* bytes, const GdkPixbuf* picture) {
  gsize size = 0;
  const auto* begin = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
  const std::uint8_t* pixels = gdk_pixbuf_read_pixels(picture);
  const auto width = static_cast<std::size_t>(gdk_pixbuf_get_width(picture));
  const auto height = static_cast<std::size_t>(gdk_pixbuf_get_height(picture));
  const auto channels = static_cast<std::size_t>(gdk_pixbuf_get_n_channels(picture));
  const auto rowstride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(picture));
  if (pixels < begin || pixels > begin + size) std::abort();
  const auto offset = static_cast<std::size_t>(pixels - begin);
  if (rowstride < width * channels) std::abort();
  if ((height - 1) * rowstride + width * channels > size - offset) std::abort();
  unsigned sum = 0;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width * channels; ++x) sum += pixels[y * rowstride + x];
  }
  static volatile unsigned sink;
  sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!StartsAsPixdata(data, size)) return 0;
  // A copy of its own, exactly as long as the input, so that a read past its end is caught.
  const BytesPtr bytes(g_bytes_new(data, size));
  RefPtr<GdkPixbuf> picture;
  try {
    picture = LoadPicture(bytes.get(), PictureKind::Picture);
  } catch (const Exception&) {
    return 0;  // refusing the input is the expected answer to a broken stream
  }
  if (!picture) std::abort();
  if (gdk_pixbuf_get_bits_per_sample(picture.get()) != 8) std::abort();
  if (gdk_pixbuf_get_n_channels(picture.get()) != (gdk_pixbuf_get_has_alpha(picture.get()) ? 4 : 3))
    std::abort();
  CheckWrapped(bytes.get(), picture.get());
  // The same stream as bare bytes: copied, and the same checks on the copy's shape.
  CheckDecoder(DecodePicture, data, size,
               PictureShape{static_cast<bool>(gdk_pixbuf_get_has_alpha(picture.get())), 1 << 30});
  return 0;
}
