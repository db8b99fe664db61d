// Decoding through a GdkPixbufLoader fed the whole file at once. The loader itself does not
// mind a file that stops early: a baseline JPEG cut short is padded with grey (libjpeg's warning
// is dropped), a bitmap or PNG cut short keeps the rows it got and leaves the rest blank. So a
// file must end as its format ends, and every row must have come, before its picture is taken.
//
// A GdkPixdata stream is a picture decoded when the program was built: a header and the rows as
// GdkPixbuf holds them in memory. It is checked against its own length, then its rows are given
// to GdkPixbuf as they are (gdk_pixbuf_new_from_bytes), without GdkPixdata's deprecated reader.
#include "picture_file.h"

#include <gdk-pixbuf/gdk-pixdata.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "exceptions.h"
#include "glib_glue.h"

namespace {

using namespace std::string_view_literals;

// A file format accepted: the bytes it starts with, the bytes a complete file ends with (none
// for a bitmap, which has no end marker) and GdkPixbuf's name of its loader.
struct Format {
  std::string_view signature;
  std::string_view ending;
  const char* loader;
};

// The formats of the launcher's artwork; anything else (GdkPixbuf knows many more) is refused.
constexpr Format kFormats[] = {
    // JPEG: the start-of-image and end-of-image markers.
    {"\xFF\xD8"sv, "\xFF\xD9"sv, "jpeg"},
    // Windows bitmap.
    {"BM"sv, ""sv, "bmp"},
    // PNG: its signature and its IEND chunk (empty, with its checksum).
    {"\x89PNG\r\n\x1A\n"sv, "\0\0\0\0IEND\xAE\x42\x60\x82"sv, "png"},
};

// Pictures with more pixels than this are refused before the loader allocates for them
// (64 megapixels; the banner has 60000).
constexpr long long kMaxPixels = 1LL << 26;

// The prefix of every message of a picture that cannot be decoded.
constexpr const char* kFailure = "Picture cannot be decoded: ";

// A GdkPixdata stream: its header of six 32-bit big-endian numbers (the magic "GdkP", the
// stream's whole length, the type, the row stride, the width, the height), then the rows.
constexpr std::string_view kPixdataMagic = "GdkP"sv;
constexpr std::size_t kPixdataLength = 4;
constexpr std::size_t kPixdataType = 8;
constexpr std::size_t kPixdataRowstride = 12;
constexpr std::size_t kPixdataWidth = 16;
constexpr std::size_t kPixdataHeight = 20;
static_assert(GDK_PIXDATA_HEADER_LENGTH == 24);

// What the loader's signals report during one decoding.
struct Progress {
  int height = 0;      // rows of the picture, once the loader knows its size
  int first_row = -1;  // the span of rows decoded so far: [first_row, end_row)
  int end_row = -1;
  const char* refusal = nullptr;  // why decoding was stopped from here, if it was
};

// The loader for the file's format; throws for a format not accepted or a file cut short.
const char* LoaderFor(std::string_view file) {
  for (const Format& format : kFormats) {
    if (!file.starts_with(format.signature)) continue;
    const bool ends = file.size() >= format.signature.size() + format.ending.size() &&
                      file.ends_with(format.ending);
    if (!ends) throw Exception(kFailure + std::string("the file is cut off: its end is missing"));
    return format.loader;
  }
  throw Exception("Unknown picture format");
}

// Called once the loader has read the picture's size, before it allocates the pixels. A size
// of 0 x 0 asks the loader to stop without allocating: it then fails or gives no picture.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) noexcept {
  auto* progress = static_cast<Progress*>(data);
  if (static_cast<long long>(width) * height > kMaxPixels) {
    progress->refusal = "picture too large";
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  progress->height = height;
}

// Called for each band of rows decoded. Every loader used here delivers the rows in order (a
// JPEG pass top to bottom, bitmap rows bottom-up or top-down, PNG top to bottom), so the rows
// decoded are one unbroken span and a file that stops early leaves one end of it short.
void OnAreaUpdated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) noexcept {
  auto* progress = static_cast<Progress*>(data);
  const int end = y + height;
  if (progress->first_row < 0 || y < progress->first_row) progress->first_row = y;
  if (end > progress->end_row) progress->end_row = end;
}

// Closes the loader on every path: a loader released unclosed makes GdkPixbuf complain.
class LoaderCloser {
 public:
  explicit LoaderCloser(GdkPixbufLoader* loader) : loader_(loader) {}
  LoaderCloser(const LoaderCloser&) = delete;
  LoaderCloser& operator=(const LoaderCloser&) = delete;
  ~LoaderCloser() {
    if (loader_) gdk_pixbuf_loader_close(loader_, nullptr);
  }
  // Closes now and reports the loader's verdict on the complete data.
  bool Close(GError** error) {
    GdkPixbufLoader* loader = loader_;
    loader_ = nullptr;
    return gdk_pixbuf_loader_close(loader, error);
  }

 private:
  GdkPixbufLoader* loader_;
};

// Throws the refusal made from the signals, if any, or else the loader's message.
[[noreturn]] void Fail(const Progress& progress, const GlibError& error) {
  const std::string reason = progress.refusal ? progress.refusal
                             : error          ? error.message()
                                              : "the loader gave no reason";
  throw Exception(kFailure + reason);
}

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

[[noreturn]] void FailPixdata(const char* reason) {
  throw Exception(kFailure + std::string("the pixdata stream ") + reason);
}

// What a GdkPixdata header says of the rows after it.
struct PixdataRows {
  bool has_alpha = false;
  int width = 0;
  int height = 0;
  int rowstride = 0;
};

// Checks that the header describes exactly the rows that follow it, in a layout this program
// takes: 8-bit RGB or RGBA, rows stored as they are. Checked here in full, as the picture's rows
// are read straight from the stream: they must never reach past its end.
PixdataRows CheckPixdata(const unsigned char* bytes, std::size_t size) {
  if (size < GDK_PIXDATA_HEADER_LENGTH) FailPixdata("is cut off in its header");
  if (BigEndian32(bytes + kPixdataLength) != size) {
    FailPixdata("is not as long as its header says: cut off, or followed by other data");
  }
  const std::uint32_t type = BigEndian32(bytes + kPixdataType);
  if ((type & ~std::uint32_t{GDK_PIXDATA_COLOR_TYPE_MASK | GDK_PIXDATA_SAMPLE_WIDTH_MASK |
                             GDK_PIXDATA_ENCODING_MASK}) != 0) {
    FailPixdata("has an unknown type");
  }
  const std::uint32_t colour = type & GDK_PIXDATA_COLOR_TYPE_MASK;
  const std::uint32_t channels = colour == GDK_PIXDATA_COLOR_TYPE_RGB    ? 3
                                 : colour == GDK_PIXDATA_COLOR_TYPE_RGBA ? 4
                                                                         : 0;
  if (channels == 0) FailPixdata("has an unknown colour type");
  if ((type & GDK_PIXDATA_SAMPLE_WIDTH_MASK) != GDK_PIXDATA_SAMPLE_WIDTH_8) {
    FailPixdata("is not of 8 bits per sample");
  }
  // Run-length encoded rows would have to be decoded; the build stores them as they are.
  if ((type & GDK_PIXDATA_ENCODING_MASK) != GDK_PIXDATA_ENCODING_RAW) {
    FailPixdata("is not stored as plain rows");
  }
  const std::uint64_t rowstride = BigEndian32(bytes + kPixdataRowstride);
  const std::uint64_t width = BigEndian32(bytes + kPixdataWidth);
  const std::uint64_t height = BigEndian32(bytes + kPixdataHeight);
  if (width == 0 || height == 0) FailPixdata("holds an empty picture");
  if (rowstride > INT_MAX || height > INT_MAX || rowstride < width * channels) {
    FailPixdata("has rows that do not fit its width");
  }
  if (rowstride * height != size - GDK_PIXDATA_HEADER_LENGTH) {
    FailPixdata("does not hold the rows its header says");
  }
  return {channels == 4, static_cast<int>(width), static_cast<int>(height),
          static_cast<int>(rowstride)};
}

// The picture of a checked stream whose rows are `rows`, a GBytes of exactly those bytes.
RefPtr<GdkPixbuf> PixdataPicture(const PixdataRows& shape, GBytes* rows) {
  RefPtr<GdkPixbuf> picture = take_ref(gdk_pixbuf_new_from_bytes(
      rows, GDK_COLORSPACE_RGB, shape.has_alpha, 8, shape.width, shape.height, shape.rowstride));
  if (!picture) FailPixdata("gives no picture");
  return picture;
}

}  // namespace

bool StartsAsPixdata(const void* data, std::size_t size) {
  return data && size >= kPixdataMagic.size() &&
         std::memcmp(data, kPixdataMagic.data(), kPixdataMagic.size()) == 0;
}

RefPtr<GdkPixbuf> WrapPixdata(GBytes* data) {
  gsize size = 0;
  const auto* bytes = static_cast<const unsigned char*>(g_bytes_get_data(data, &size));
  if (!StartsAsPixdata(bytes, size)) FailPixdata("does not start as one");
  const PixdataRows shape = CheckPixdata(bytes, size);
  // The rows where they lie, holding a reference to the whole stream.
  const BytesPtr rows(
      g_bytes_new_from_bytes(data, GDK_PIXDATA_HEADER_LENGTH, size - GDK_PIXDATA_HEADER_LENGTH));
  return PixdataPicture(shape, rows.get());
}

RefPtr<GdkPixbuf> DecodePicture(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (!bytes && size != 0) throw Exception(std::string(kFailure) + "no data");
  if (StartsAsPixdata(bytes, size)) {
    const PixdataRows shape = CheckPixdata(bytes, size);
    // Copied: these bytes may not outlive the picture.
    const BytesPtr rows(
        g_bytes_new(bytes + GDK_PIXDATA_HEADER_LENGTH, size - GDK_PIXDATA_HEADER_LENGTH));
    return PixdataPicture(shape, rows.get());
  }
  const char* type = LoaderFor({reinterpret_cast<const char*>(bytes), size});

  GlibError error;
  const RefPtr<GdkPixbufLoader> loader =
      take_ref(gdk_pixbuf_loader_new_with_type(type, error.out()));
  Progress progress;
  if (!loader) Fail(progress, error);
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &progress);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(OnAreaUpdated), &progress);

  LoaderCloser closer(loader.get());
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes, size, error.out());
  if (!written || progress.refusal) Fail(progress, error);
  const bool closed = closer.Close(error.out());
  if (!closed || progress.refusal) Fail(progress, error);

  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!decoded) throw Exception(std::string(kFailure) + "the loader gave no picture");
  if (progress.first_row != 0 || progress.end_row != progress.height) {
    throw Exception(std::string(kFailure) + "the picture is cut off: some of its rows never came");
  }
  return make_ref(decoded);
}
