// Icon containers: a little-endian directory (ICONDIR, then one ICONDIRENTRY per image)
// followed by the images. Only the one-image, PNG-stored form is accepted; the PNG itself
// is decoded by GdkPixbuf's PNG loader.
#include "icon_file.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "exceptions.h"

namespace {

// Size of the ICONDIR header: reserved, type, count (three 16-bit words).
constexpr std::size_t kDirectorySize = 6;
// Size of one ICONDIRENTRY.
constexpr std::size_t kEntrySize = 16;
// The type word of an icon (2 would be a cursor).
constexpr unsigned kIconType = 1;
// A width or height byte of 0 stands for 256 pixels.
constexpr int kSizeOfZeroByte = 256;
// Every PNG file starts with these 8 bytes.
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The PNG's first chunk must be IHDR: length 13, type, then width and height (big-endian).
constexpr std::size_t kIhdrLengthOffset = 8;
constexpr std::size_t kIhdrTypeOffset = 12;
constexpr std::size_t kIhdrWidthOffset = 16;
constexpr std::size_t kIhdrHeightOffset = 20;
// Bytes of the PNG needed to read the IHDR fields above.
constexpr std::size_t kIhdrEnd = 24;
// The IHDR chunk's data length.
constexpr std::uint32_t kIhdrLength = 13;
// Bytes a chunk takes besides its data: length, type and checksum words.
constexpr std::size_t kChunkOverhead = 12;
// The largest chunk data length PNG allows (2^31 - 1).
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

[[noreturn]] void Fail(const std::string& reason) {
  throw Exception("Icon file cannot be decoded: " + reason);
}

std::uint32_t Le16(const unsigned char* p) { return p[0] | (std::uint32_t{p[1]} << 8); }

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// The one image the directory describes.
struct Entry {
  int width;
  int height;
  const unsigned char* png;
  std::size_t png_size;
};

Entry ReadDirectory(const unsigned char* data, std::size_t size) {
  if (size < kDirectorySize) Fail("shorter than its header");
  if (Le16(data) != 0) Fail("reserved header field is not 0");
  const std::uint32_t type = Le16(data + 2);
  if (type != kIconType) Fail("not an icon (type " + std::to_string(type) + ")");
  const std::uint32_t count = Le16(data + 4);
  if (count != 1) Fail("holds " + std::to_string(count) + " images instead of exactly one");
  if (size < kDirectorySize + kEntrySize) Fail("directory entry is cut off");

  const unsigned char* entry = data + kDirectorySize;
  const std::uint32_t image_size = Le32(entry + 8);
  const std::uint32_t image_offset = Le32(entry + 12);
  if (image_offset < kDirectorySize + kEntrySize) Fail("image overlaps the directory");
  if (image_offset > size || image_size > size - image_offset) {
    Fail("image lies past the end of the data");
  }
  return Entry{entry[0] == 0 ? kSizeOfZeroByte : entry[0],
               entry[1] == 0 ? kSizeOfZeroByte : entry[1], data + image_offset, image_size};
}

// Checks the PNG's signature and that its header states the directory's size, before any
// decoding (a wrong size is refused without allocating for it).
void CheckPngHeader(const Entry& entry) {
  if (entry.png_size < sizeof kPngSignature ||
      std::memcmp(entry.png, kPngSignature, sizeof kPngSignature) != 0) {
    Fail("image is not stored as PNG");
  }
  if (entry.png_size < kIhdrEnd || Be32(entry.png + kIhdrLengthOffset) != kIhdrLength ||
      std::memcmp(entry.png + kIhdrTypeOffset, "IHDR", 4) != 0) {
    Fail("PNG image has no header");
  }
  const std::uint32_t width = Be32(entry.png + kIhdrWidthOffset);
  const std::uint32_t height = Be32(entry.png + kIhdrHeightOffset);
  if (width != static_cast<std::uint32_t>(entry.width) ||
      height != static_cast<std::uint32_t>(entry.height)) {
    Fail("PNG image is " + std::to_string(width) + " x " + std::to_string(height) +
         " but the directory says " + std::to_string(entry.width) + " x " +
         std::to_string(entry.height));
  }
}

// Walks the PNG's chunks up to IEND, each within the data, and shortens the entry to end
// there. GdkPixbuf's loader accepts a PNG that simply stops (it keeps the rows it got), so a
// cut-off image is caught here; damage inside the compressed data is left to the loader.
void CheckPngChunks(Entry& entry) {
  std::size_t at = sizeof kPngSignature;
  while (entry.png_size - at >= kChunkOverhead) {
    const std::uint32_t length = Be32(entry.png + at);
    if (length > kMaxChunkLength || length > entry.png_size - at - kChunkOverhead) break;
    const bool end = std::memcmp(entry.png + at + 4, "IEND", 4) == 0;
    at += kChunkOverhead + length;
    if (end) {
      entry.png_size = at;
      return;
    }
  }
  Fail("PNG image is cut off");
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

std::string MessageOf(const GErrorPtr& error) { return error ? error->message : "unknown error"; }

GObjectPtr<GdkPixbuf> DecodePng(const Entry& entry) {
  GError* raw_error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", &raw_error));
  GErrorPtr error(raw_error);
  if (!loader) Fail("no PNG loader: " + MessageOf(error));

  LoaderCloser closer(loader.get());
  raw_error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), entry.png, entry.png_size, &raw_error);
  error.reset(raw_error);
  if (!written) Fail("PNG image is damaged: " + MessageOf(error));
  raw_error = nullptr;
  const bool closed = closer.Close(&raw_error);
  error.reset(raw_error);
  if (!closed) Fail("PNG image is damaged: " + MessageOf(error));

  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!decoded) Fail("PNG image gave no picture");
  return GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(decoded)));
}

}  // namespace

GObjectPtr<GdkPixbuf> DecodeIcon(const void* data, std::size_t size) {
  if (!data && size != 0) Fail("no data");
  Entry entry = ReadDirectory(static_cast<const unsigned char*>(data), size);
  CheckPngHeader(entry);
  CheckPngChunks(entry);
  GObjectPtr<GdkPixbuf> pixbuf = DecodePng(entry);

  if (gdk_pixbuf_get_width(pixbuf.get()) != entry.width ||
      gdk_pixbuf_get_height(pixbuf.get()) != entry.height) {
    Fail("decoded size disagrees with the directory");
  }
  if (gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8) Fail("not 8 bits per channel");
  if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) {
    // An opaque PNG (colour type 2) still makes a valid icon: give it a solid alpha channel.
    pixbuf.reset(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
    if (!pixbuf) Fail("out of memory");
  }
  return pixbuf;
}
