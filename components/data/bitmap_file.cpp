// Windows bitmaps: BITMAPFILEHEADER (14 bytes), an info header of 40 (BITMAPINFOHEADER),
// 108 (BITMAPV4HEADER) or 124 (BITMAPV5HEADER) bytes, then the pixel rows. Only 32 bits per
// pixel, uncompressed (BI_RGB) or with channel masks (BI_BITFIELDS), is accepted. All fields
// are little-endian.
#include "bitmap_file.h"

#include <cstdint>
#include <string>

#include "exceptions.h"

namespace {

// Size of BITMAPFILEHEADER.
constexpr std::size_t kFileHeaderSize = 14;
// Offset of bfOffBits, where the pixel rows start, in the file header.
constexpr std::size_t kPixelOffsetField = 10;
// The info header sizes understood: BITMAPINFOHEADER, BITMAPV4HEADER, BITMAPV5HEADER.
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;
// Offset of the red, green, blue and alpha masks inside a V4 or V5 header.
constexpr std::size_t kHeaderMasksOffset = 40;
// A 40-byte header with BI_BITFIELDS is followed by three masks (red, green, blue).
constexpr std::size_t kTrailingMasksSize = 12;
// Compression: none, the pixel layout is blue, green, red, alpha in that byte order.
constexpr std::uint32_t kBiRgb = 0;
// Compression: none, the channels are where the masks say.
constexpr std::uint32_t kBiBitfields = 3;
// The only pixel depth accepted.
constexpr std::uint32_t kBitsPerPixel = 32;
// Bytes per stored pixel; 32-bit rows need no padding.
constexpr std::size_t kBytesPerPixel = 4;
// Masks of BI_RGB at 32 bits, the top byte taken as alpha.
constexpr std::uint32_t kRedMask = 0x00FF0000;
constexpr std::uint32_t kGreenMask = 0x0000FF00;
constexpr std::uint32_t kBlueMask = 0x000000FF;
constexpr std::uint32_t kAlphaMask = 0xFF000000;
// Alpha of every pixel when the masks give no alpha channel.
constexpr std::uint8_t kOpaque = 255;

[[noreturn]] void Fail(const std::string& reason) {
  throw Exception("Bitmap cannot be decoded: " + reason);
}

std::uint32_t Le16(const unsigned char* p) { return p[0] | (std::uint32_t{p[1]} << 8); }

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// One channel's place in a pixel: its mask, where it starts and how many bits it has.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

Channel MakeChannel(std::uint32_t mask, const char* name) {
  Channel channel;
  channel.mask = mask;
  if (mask == 0) return channel;
  while (!((mask >> channel.shift) & 1u)) ++channel.shift;
  const std::uint64_t field = mask >> channel.shift;
  if ((field & (field + 1)) != 0) Fail(std::string(name) + " mask is not one run of bits");
  while ((field >> channel.bits) & 1u) ++channel.bits;
  return channel;
}

// The channel's value scaled to 0..255; a channel without a mask reads as 0.
std::uint8_t Extract(const Channel& channel, std::uint32_t pixel) {
  if (channel.bits == 0) return 0;
  const std::uint64_t value = (pixel & channel.mask) >> channel.shift;
  if (channel.bits == 8) return static_cast<std::uint8_t>(value);
  const std::uint64_t top = (std::uint64_t{1} << channel.bits) - 1;
  return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

// Everything the headers say about the pixels.
struct Layout {
  int width = 0;
  int height = 0;         // always positive
  bool bottom_up = true;  // a positive stored height: the last row comes first
  std::size_t pixel_offset = 0;
  Channel red, green, blue, alpha;
};

void ReadMasks(const unsigned char* data, std::size_t size, std::uint32_t info_size,
               std::uint32_t compression, Layout& layout) {
  std::uint32_t masks[4] = {kRedMask, kGreenMask, kBlueMask, kAlphaMask};
  if (compression == kBiBitfields) {
    if (info_size == kInfoHeaderSize) {
      const std::size_t at = kFileHeaderSize + kInfoHeaderSize;
      if (size - at < kTrailingMasksSize) Fail("colour masks are cut off");
      for (std::size_t i = 0; i < 3; ++i) masks[i] = Le32(data + at + 4 * i);
      masks[3] = 0;  // this header form has no alpha mask: the pixels are opaque
    } else {
      for (std::size_t i = 0; i < 4; ++i) {
        masks[i] = Le32(data + kFileHeaderSize + kHeaderMasksOffset + 4 * i);
      }
    }
    if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0) Fail("a colour mask is empty");
  }
  layout.red = MakeChannel(masks[0], "red");
  layout.green = MakeChannel(masks[1], "green");
  layout.blue = MakeChannel(masks[2], "blue");
  layout.alpha = MakeChannel(masks[3], "alpha");
}

Layout ReadHeaders(const unsigned char* data, std::size_t size) {
  if (size < kFileHeaderSize + 4) Fail("shorter than its headers");
  if (data[0] != 'B' || data[1] != 'M') Fail("not a Windows bitmap");
  const std::uint32_t info_size = Le32(data + kFileHeaderSize);
  if (info_size != kInfoHeaderSize && info_size != kV4HeaderSize && info_size != kV5HeaderSize) {
    Fail("unsupported info header of " + std::to_string(info_size) + " bytes");
  }
  if (size - kFileHeaderSize < info_size) Fail("info header is cut off");

  const unsigned char* info = data + kFileHeaderSize;
  const auto width = static_cast<std::int32_t>(Le32(info + 4));
  const auto height = static_cast<std::int32_t>(Le32(info + 8));
  const std::uint32_t planes = Le16(info + 12);
  const std::uint32_t bits = Le16(info + 14);
  const std::uint32_t compression = Le32(info + 16);
  if (planes != 1) Fail("plane count is not 1");
  if (bits != kBitsPerPixel) Fail(std::to_string(bits) + " bits per pixel, not 32");
  if (compression != kBiRgb && compression != kBiBitfields) {
    Fail("compression " + std::to_string(compression) + " is not supported");
  }
  if (width <= 0 || height == 0) Fail("empty or negative size");

  Layout layout;
  layout.width = width;
  const std::int64_t rows = height;
  layout.bottom_up = rows > 0;
  const std::int64_t row_count = rows > 0 ? rows : -rows;
  if (row_count > INT32_MAX) Fail("height out of range");
  layout.height = static_cast<int>(row_count);
  ReadMasks(data, size, info_size, compression, layout);

  std::size_t headers_end = kFileHeaderSize + info_size;
  if (compression == kBiBitfields && info_size == kInfoHeaderSize) {
    headers_end += kTrailingMasksSize;
  }
  const std::uint32_t pixel_offset = Le32(data + kPixelOffsetField);
  if (pixel_offset < headers_end) Fail("pixel data overlaps the headers");
  if (pixel_offset > size) Fail("pixel data starts past the end");
  layout.pixel_offset = pixel_offset;

  // Compared by division, so that no product can overflow.
  const std::size_t row_bytes = static_cast<std::size_t>(layout.width) * kBytesPerPixel;
  if (row_bytes / kBytesPerPixel != static_cast<std::size_t>(layout.width) ||
      (size - pixel_offset) / row_bytes < static_cast<std::size_t>(layout.height)) {
    Fail("pixel data is cut off");
  }
  return layout;
}

void CopyPixels(const unsigned char* data, const Layout& layout, GdkPixbuf* pixbuf) {
  unsigned char* target = gdk_pixbuf_get_pixels(pixbuf);
  const auto rowstride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const std::size_t row_bytes = static_cast<std::size_t>(layout.width) * kBytesPerPixel;
  for (int stored = 0; stored < layout.height; ++stored) {
    const int y = layout.bottom_up ? layout.height - 1 - stored : stored;
    const unsigned char* in = data + layout.pixel_offset + stored * row_bytes;
    unsigned char* out = target + static_cast<std::size_t>(y) * rowstride;
    for (int x = 0; x < layout.width; ++x, in += kBytesPerPixel, out += 4) {
      const std::uint32_t pixel = Le32(in);
      out[0] = Extract(layout.red, pixel);
      out[1] = Extract(layout.green, pixel);
      out[2] = Extract(layout.blue, pixel);
      out[3] = layout.alpha.mask ? Extract(layout.alpha, pixel) : kOpaque;
    }
  }
}

}  // namespace

GObjectPtr<GdkPixbuf> DecodeBitmap(const void* data, std::size_t size) {
  if (!data && size != 0) Fail("no data");
  const auto* bytes = static_cast<const unsigned char*>(data);
  const Layout layout = ReadHeaders(bytes, size);
  GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, layout.width, layout.height));
  if (!pixbuf) Fail("out of memory");
  CopyPixels(bytes, layout, pixbuf.get());
  return pixbuf;
}
