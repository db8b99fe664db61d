// The artwork decoders: DecodePicture (GdkPixbuf's loaders for the banner's JPEG and the glyph's
// 32-bit bitmap, and the GdkPixdata stream in which the program carries the banner decoded at
// build time), for the window icon ReadIconDirectory with DecodeIcon, and LoadPicture, the one
// way from a definition's resource to a picture. First the real
// artwork files, which show that GdkPixbuf gives exactly the pixels the window needs; then small
// files built here that show the faults a decoder can have: rows that never came, colour under
// transparent pixels showing, containers whose directory lies, damaged or cut-off data.
#include "icon_directory.h"
#include "icon_file.h"
#include "picture_file.h"
#include "picture_resource.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "exceptions.h"
#include "glib_glue.h"
#include "glyph_states.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Decoder = RefPtr<GdkPixbuf> (*)(const void*, std::size_t);

// SHA-256 of the banner's pixels: its 150 rows of 400 RGB byte triples, top row first, without
// row padding, as libjpeg-turbo 2.1.5 (Debian 12) decodes artwork/banner.jpg to its final scan,
// directly or through GdkPixbuf's JPEG loader. A different value means the banner looks different.
constexpr const char* kBannerPixelsSha256 =
    "a869387f15de7869d8d1f5bdf892623936986aa031a0b3d397159b9f6d752e2c";

// Offsets in a 32-bit bitmap file: the pixel rows' offset, the info header's size, width,
// height, bits per pixel, compression and (in a V4 or V5 header) the red, green, blue and alpha
// masks.
constexpr std::size_t kBmpPixelOffset = 10;
constexpr std::size_t kBmpInfoSize = 14;
constexpr std::size_t kBmpWidth = 18;
constexpr std::size_t kBmpHeight = 22;
constexpr std::size_t kBmpBitsPerPixel = 28;
constexpr std::size_t kBmpCompression = 30;
constexpr std::size_t kBmpMasks = 54;
// Compression of a bitmap whose channels are where its masks say.
constexpr std::uint32_t kBiBitfields = 3;
// The masks of blue, green, red, alpha in that byte order.
constexpr std::uint32_t kBgraMasks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
// The glyph's side in pixels.
constexpr int kGlyphSide = 24;

// Offsets in a one-image icon container.
constexpr std::size_t kIconCount = 4;
constexpr std::size_t kIconImageSize = 14;
constexpr std::size_t kIconImageOffset = 18;
constexpr std::size_t kIconImage = 22;

// The colour of the button face the glyph is drawn on, in the drawing tests.
constexpr double kFaceGrey = 0.85;

// ---------------------------------------------------------------------------------------
// Helpers

Bytes ReadArtwork(const std::string& name) {
  std::ifstream in(std::string(ARTWORK_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << name;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t GetLe16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

std::uint32_t GetLe32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

std::uint32_t GetBe16(const Bytes& b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }

void PutLe16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

void PutLe32(Bytes& b, std::uint32_t v) {
  PutLe16(b, v & 0xFFFF);
  PutLe16(b, v >> 16);
}

void SetLe16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}

void SetLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  SetLe16(b, at, v & 0xFFFF);
  SetLe16(b, at + 2, v >> 16);
}

void SetBe16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgba& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// The pixel at (x, y) counted from the top-left; alpha 255 for a pixbuf without alpha.
Rgba PixelAt(const GdkPixbuf* pixbuf, int x, int y) {
  const unsigned char* p = gdk_pixbuf_read_pixels(pixbuf) +
                           static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(pixbuf) +
                           static_cast<std::size_t>(x) * gdk_pixbuf_get_n_channels(pixbuf);
  return Rgba{p[0], p[1], p[2], gdk_pixbuf_get_has_alpha(pixbuf) ? p[3] : 255};
}

void ExpectRgbaPixbuf(const GdkPixbuf* pixbuf, int width, int height) {
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), width);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), height);
  EXPECT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 4);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(pixbuf), 8);
}

// SHA-256 of a pixbuf's pixels, row after row, without the padding at the rows' ends.
std::string PixelDigest(const GdkPixbuf* pixbuf) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  const auto row_bytes =
      static_cast<gssize>(gdk_pixbuf_get_width(pixbuf)) * gdk_pixbuf_get_n_channels(pixbuf);
  for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
    g_checksum_update(checksum,
                      gdk_pixbuf_read_pixels(pixbuf) +
                          static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(pixbuf),
                      row_bytes);
  }
  std::string digest = g_checksum_get_string(checksum);
  g_checksum_free(checksum);
  return digest;
}

// The message of the Exception that `decode` throws for `data`; empty when it decodes, and
// another exception type fails the test.
std::string RefusalOf(Decoder decode, const Bytes& data) {
  try {
    decode(data.data(), data.size());
  } catch (const Exception& e) {
    return e.what();
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// Fixtures

// A picture saved by GdkPixbuf in `format` ("png", "jpeg"): a pattern with partial alpha, or
// opaque.
Bytes SavedPicture(int width, int height, bool with_alpha, const char* format) {
  const RefPtr<GdkPixbuf> pixbuf =
      take_ref(gdk_pixbuf_new(GDK_COLORSPACE_RGB, with_alpha, 8, width, height));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = gdk_pixbuf_get_pixels(pixbuf.get()) +
                         y * gdk_pixbuf_get_rowstride(pixbuf.get()) + x * channels;
      p[0] = static_cast<unsigned char>(x * 16);
      p[1] = static_cast<unsigned char>(y * 16);
      p[2] = 200;
      if (with_alpha) p[3] = static_cast<unsigned char>((x + y) % 4 * 60 + 15);
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  GlibError error;
  const bool saved =
      gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, error.out(), nullptr);
  const StringPtr owned(buffer);
  EXPECT_TRUE(saved) << (error ? error.message() : "");
  return Bytes(buffer, buffer + size);
}

Bytes MakePng(int width, int height, bool with_alpha) {
  return SavedPicture(width, height, with_alpha, "png");
}

// A 16 x 16 baseline JPEG.
Bytes MakeBaselineJpeg() { return SavedPicture(16, 16, false, "jpeg"); }

// An icon container whose `count` directory entries all point at the one `image` after them.
Bytes MakeIcon(const Bytes& image, int width_byte, int height_byte, int count = 1) {
  Bytes b;
  PutLe16(b, 0);  // reserved
  PutLe16(b, 1);  // icon
  PutLe16(b, static_cast<std::uint32_t>(count));
  const auto offset = static_cast<std::uint32_t>(6 + 16 * count);
  for (int i = 0; i < count; ++i) {
    b.push_back(static_cast<unsigned char>(width_byte));
    b.push_back(static_cast<unsigned char>(height_byte));
    b.push_back(0);  // palette size
    b.push_back(0);  // reserved
    PutLe16(b, 1);   // planes
    PutLe16(b, 32);  // bits per pixel
    PutLe32(b, static_cast<std::uint32_t>(image.size()));
    PutLe32(b, offset);
  }
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

// Offsets in a GdkPixdata header (big-endian numbers): whole length, type, row stride, width,
// height; the rows follow it.
constexpr std::size_t kPixdataLength = 4;
constexpr std::size_t kPixdataType = 8;
constexpr std::size_t kPixdataRowstride = 12;
constexpr std::size_t kPixdataWidth = 16;
constexpr std::size_t kPixdataHeight = 20;
constexpr std::size_t kPixdataRows = 24;
// Types: 8-bit RGB or RGBA with plain rows.
constexpr std::uint32_t kPixdataRgb = 0x01010001;
constexpr std::uint32_t kPixdataRgba = 0x01010002;

void SetBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  SetBe16(b, at, v >> 16);
  SetBe16(b, at + 2, v & 0xFFFF);
}

std::uint32_t GetBe32(const Bytes& b, std::size_t at) {
  return (GetBe16(b, at) << 16) | GetBe16(b, at + 2);
}

// The pixel value that the pixdata fixtures hold at (x, y), channel c.
unsigned char PatternAt(int x, int y, int c) {
  return static_cast<unsigned char>(x * 40 + y * 7 + c * 90 + 1);
}

// A GdkPixdata stream written here byte by byte: `width` x `height`, RGB or RGBA, each row
// padded to a multiple of 4 bytes (as GdkPixbuf lays out its rows) with 0xEE, which no pixel has.
Bytes MakePixdata(int width, int height, bool with_alpha) {
  const int channels = with_alpha ? 4 : 3;
  const int rowstride = (width * channels + 3) / 4 * 4;
  Bytes b{'G', 'd', 'k', 'P'};
  b.resize(kPixdataRows);
  SetBe32(b, kPixdataLength, static_cast<std::uint32_t>(kPixdataRows + rowstride * height));
  SetBe32(b, kPixdataType, with_alpha ? kPixdataRgba : kPixdataRgb);
  SetBe32(b, kPixdataRowstride, static_cast<std::uint32_t>(rowstride));
  SetBe32(b, kPixdataWidth, static_cast<std::uint32_t>(width));
  SetBe32(b, kPixdataHeight, static_cast<std::uint32_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) b.push_back(PatternAt(x, y, c));
    }
    b.resize(b.size() + (rowstride - width * channels), 0xEE);
  }
  return b;
}

// Whether `pixbuf` shows the MakePixdata pattern at `width` x `height`; the first fault if not.
std::string PatternFault(const GdkPixbuf* pixbuf, int width, int height, bool with_alpha) {
  if (gdk_pixbuf_get_width(pixbuf) != width || gdk_pixbuf_get_height(pixbuf) != height ||
      static_cast<bool>(gdk_pixbuf_get_has_alpha(pixbuf)) != with_alpha ||
      gdk_pixbuf_get_n_channels(pixbuf) != (with_alpha ? 4 : 3) ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return "wrong size or layout";
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba got = PixelAt(pixbuf, x, y);
      const Rgba want{PatternAt(x, y, 0), PatternAt(x, y, 1), PatternAt(x, y, 2),
                      with_alpha ? PatternAt(x, y, 3) : 255};
      if (got != want) {
        std::ostringstream fault;
        fault << "pixel (" << x << ", " << y << ") is " << got << ", not " << want;
        return fault.str();
      }
    }
  }
  return {};
}

// Whether `pixbuf`'s pixels lie inside `bytes`, i.e. were not copied out of it.
bool PixelsInside(const GdkPixbuf* pixbuf, const void* bytes, std::size_t size) {
  const auto* begin = static_cast<const unsigned char*>(bytes);
  const unsigned char* pixels = gdk_pixbuf_read_pixels(pixbuf);
  return std::less_equal<>()(begin, pixels) && std::less<>()(pixels, begin + size);
}

// LoadPicture of `data` handed over as the bytes of a resource (a GBytes), as a form does.
RefPtr<GdkPixbuf> LoadPictureFromBytes(const void* data, std::size_t size) {
  const BytesPtr bytes(g_bytes_new(data, size));
  return LoadPicture(bytes.get(), PictureKind::Picture);
}

// The glyph with its rows stored top-down (a negative height) instead of bottom-up.
Bytes TopDownGlyph() {
  const Bytes bmp = ReadArtwork("glyph.bmp");
  Bytes flipped = bmp;
  const std::size_t offset = GetLe32(bmp, kBmpPixelOffset);
  const std::size_t row_bytes = kGlyphSide * 4;
  for (int row = 0; row < kGlyphSide; ++row) {
    std::memcpy(&flipped[offset + row * row_bytes],
                &bmp[offset + (kGlyphSide - 1 - row) * row_bytes], row_bytes);
  }
  SetLe32(flipped, kBmpHeight, static_cast<std::uint32_t>(-kGlyphSide));
  return flipped;
}

// The marker segments of a JPEG up to its first scan.
struct JpegMarkers {
  std::vector<int> codes;     // marker codes in file order, SOS last
  std::size_t frame = 0;      // offset of the SOFn marker
  std::size_t scan_data = 0;  // first byte of entropy-coded data
};

JpegMarkers WalkJpeg(const Bytes& b) {
  JpegMarkers m;
  EXPECT_TRUE(b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8) << "no SOI";
  std::size_t at = 2;
  while (at + 4 <= b.size() && b[at] == 0xFF) {
    const int code = b[at + 1];
    const std::size_t length = GetBe16(b, at + 2);
    m.codes.push_back(code);
    const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    if (frame) m.frame = at;
    if (code == 0xDA) {
      m.scan_data = at + 2 + length;
      return m;
    }
    at += 2 + length;
  }
  ADD_FAILURE() << "no SOS marker";
  return m;
}

bool Contains(const std::vector<int>& codes, int code) {
  for (int c : codes) {
    if (c == code) return true;
  }
  return false;
}

// The glyph as its button draws it in one state (OnGlyphExpose): transformed for the state,
// then blended through its alpha onto a plain opaque face. Returns the drawn pixels; without a
// glyph, the face alone at the glyph's size.
Bytes DrawnOnFace(const GdkPixbuf* glyph, void (*transform)(std::uint8_t*, std::size_t)) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kGlyphSide, kGlyphSide);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, kFaceGrey, kFaceGrey, kFaceGrey);
  cairo_paint(cr);
  if (glyph) {
    const RefPtr<GdkPixbuf> state = take_ref(gdk_pixbuf_copy(glyph));
    for (int y = 0; transform && y < gdk_pixbuf_get_height(state.get()); ++y) {
      transform(gdk_pixbuf_get_pixels(state.get()) +
                    static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(state.get()),
                static_cast<std::size_t>(gdk_pixbuf_get_width(state.get())));
    }
    gdk_cairo_set_source_pixbuf(cr, state.get(), 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  Bytes drawn(data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
                               kGlyphSide);
  cairo_surface_destroy(surface);
  return drawn;
}

// ---------------------------------------------------------------------------------------
// The real artwork

TEST(Artwork, BannerIsAProgressiveJfifOf400By150WithTheKnownPixels) {
  const Bytes jpeg = ReadArtwork("banner.jpg");
  ASSERT_GT(jpeg.size(), 100u);
  const JpegMarkers markers = WalkJpeg(jpeg);
  ASSERT_FALSE(markers.codes.empty());
  EXPECT_EQ(markers.codes.front(), 0xE0) << "JFIF APP0 first";
  EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 11), std::string("JFIF\0", 5));
  EXPECT_TRUE(Contains(markers.codes, 0xC2)) << "SOF2: progressive, Huffman";
  EXPECT_FALSE(Contains(markers.codes, 0xC0));
  EXPECT_FALSE(Contains(markers.codes, 0xC1));
  ASSERT_NE(markers.frame, 0u);
  EXPECT_EQ(jpeg[markers.frame + 4], 8) << "bits per sample";
  EXPECT_EQ(GetBe16(jpeg, markers.frame + 5), 150u);
  EXPECT_EQ(GetBe16(jpeg, markers.frame + 7), 400u);
  EXPECT_EQ(jpeg[markers.frame + 9], 3) << "colour components";

  const RefPtr<GdkPixbuf> banner = DecodePicture(jpeg.data(), jpeg.size());
  ASSERT_TRUE(banner);
  EXPECT_EQ(gdk_pixbuf_get_width(banner.get()), 400);
  EXPECT_EQ(gdk_pixbuf_get_height(banner.get()), 150);
  EXPECT_EQ(gdk_pixbuf_get_n_channels(banner.get()), 3);
  EXPECT_FALSE(gdk_pixbuf_get_has_alpha(banner.get()));
  EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(banner.get()), 8);
  // Every pixel as the final scan gives it (an earlier scan gives blurred block averages).
  EXPECT_EQ(PixelDigest(banner.get()), kBannerPixelsSha256);
}

TEST(Artwork, IconIsOne256PixelRgbaPngWithTransparencyAround) {
  const Bytes ico = ReadArtwork("icon.ico");
  ASSERT_GT(ico.size(), kIconImage + 33);
  EXPECT_EQ(GetLe16(ico, 0), 0u);
  EXPECT_EQ(GetLe16(ico, 2), 1u);
  EXPECT_EQ(GetLe16(ico, kIconCount), 1u);
  EXPECT_EQ(ico[6], 0) << "width byte 0 means 256";
  EXPECT_EQ(ico[7], 0) << "height byte 0 means 256";
  const std::size_t offset = GetLe32(ico, kIconImageOffset);
  const std::size_t size = GetLe32(ico, kIconImageSize);
  ASSERT_EQ(offset + size, ico.size());

  const IconPng png = ReadIconDirectory(ico);
  EXPECT_EQ(png.bytes.data(), ico.data() + offset) << "the PNG in place, not a copy";
  EXPECT_EQ(png.bytes.size(), size);
  EXPECT_EQ(png.width, 256u);
  EXPECT_EQ(png.height, 256u);
  EXPECT_EQ(png.bit_depth, 8u);
  EXPECT_EQ(png.colour_type, 6u) << "PNG colour type 6: RGB with alpha";

  const RefPtr<GdkPixbuf> icon = DecodeIcon(ico.data(), ico.size());
  ExpectRgbaPixbuf(icon.get(), 256, 256);
  EXPECT_EQ(PixelAt(icon.get(), 0, 0).a, 0);
  EXPECT_EQ(PixelAt(icon.get(), 255, 0).a, 0);
  EXPECT_EQ(PixelAt(icon.get(), 0, 255).a, 0);
  EXPECT_EQ(PixelAt(icon.get(), 128, 128).a, 255);
  int partial = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const int a = PixelAt(icon.get(), x, y).a;
      partial += a > 0 && a < 255;
    }
  }
  EXPECT_GT(partial, 100) << "anti-aliased edge and soft shadow";
}

TEST(Artwork, GlyphKeepsEveryStoredPixelWithStraightAlpha) {
  const Bytes bmp = ReadArtwork("glyph.bmp");
  ASSERT_GT(bmp.size(), 138u);
  ASSERT_EQ(bmp[0], 'B');
  ASSERT_EQ(bmp[1], 'M');
  ASSERT_EQ(GetLe32(bmp, kBmpWidth), 24u);
  ASSERT_EQ(GetLe32(bmp, kBmpHeight), 24u) << "positive height: rows stored bottom-up";
  ASSERT_EQ(GetLe16(bmp, kBmpBitsPerPixel), 32u);
  // GdkPixbuf's bitmap loader takes alpha from an alpha mask only: a 32-bit BI_RGB file comes
  // out opaque. So the glyph must stay BI_BITFIELDS in a V4 or V5 header, whose masks say
  // blue, green, red, alpha bytes (the order read below).
  ASSERT_EQ(GetLe32(bmp, kBmpCompression), kBiBitfields);
  ASSERT_GE(GetLe32(bmp, kBmpInfoSize), 108u) << "an alpha mask needs a V4 or V5 header";
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(GetLe32(bmp, kBmpMasks + 4 * i), kBgraMasks[i]) << "mask " << i;
  }
  const std::size_t offset = GetLe32(bmp, kBmpPixelOffset);
  ASSERT_EQ(offset + kGlyphSide * kGlyphSide * 4, bmp.size());

  const RefPtr<GdkPixbuf> glyph = DecodePicture(bmp.data(), bmp.size());
  ExpectRgbaPixbuf(glyph.get(), kGlyphSide, kGlyphSide);
  if (!glyph) return;
  int partial = 0;
  int transparent = 0;
  for (int stored_row = 0; stored_row < kGlyphSide; ++stored_row) {
    for (int x = 0; x < kGlyphSide; ++x) {
      const std::size_t at = offset + (stored_row * kGlyphSide + x) * 4;
      const Rgba in_file{bmp[at + 2], bmp[at + 1], bmp[at], bmp[at + 3]};
      partial += in_file.a > 0 && in_file.a < 255;
      transparent += in_file.a == 0;
      EXPECT_EQ(PixelAt(glyph.get(), x, kGlyphSide - 1 - stored_row), in_file)
          << "x " << x << ", stored row " << stored_row;
    }
  }
  EXPECT_GT(partial, 0) << "the glyph's edges are anti-aliased";
  EXPECT_GT(transparent, 0) << "the glyph has a transparent background";
}

TEST(Artwork, GlyphColourUnderFullTransparencyNeverShowsInAnyButtonState) {
  const Bytes bmp = ReadArtwork("glyph.bmp");
  const std::size_t offset = GetLe32(bmp, kBmpPixelOffset);
  // The same glyph with a loud colour wherever alpha is 0.
  Bytes recoloured = bmp;
  int transparent_index = -1;
  for (std::size_t at = offset; at + 4 <= recoloured.size(); at += 4) {
    if (recoloured[at + 3] != 0) continue;
    recoloured[at] = 0x12;
    recoloured[at + 1] = 0xEE;
    recoloured[at + 2] = 0x77;
    transparent_index = static_cast<int>((at - offset) / 4);
  }
  ASSERT_GE(transparent_index, 0);
  const RefPtr<GdkPixbuf> glyph = DecodePicture(bmp.data(), bmp.size());
  const RefPtr<GdkPixbuf> loud = DecodePicture(recoloured.data(), recoloured.size());
  ASSERT_TRUE(glyph && loud);
  // The decoded pixels keep the colours as stored, so the drawings below really differ in input.
  ASSERT_NE(PixelDigest(glyph.get()), PixelDigest(loud.get()));

  struct State {
    const char* name;
    void (*transform)(std::uint8_t*, std::size_t);
  };
  const State states[] = {{"normal", nullptr},
                          {"hot", LightenPixels},
                          {"pressed", DarkenPixels},
                          {"disabled", GreyPixels}};
  const Bytes face = DrawnOnFace(nullptr, nullptr);
  const int x = transparent_index % kGlyphSide;
  const int y = kGlyphSide - 1 - transparent_index / kGlyphSide;
  const std::size_t at = (static_cast<std::size_t>(y) * kGlyphSide + x) * 4;
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    const Bytes drawn = DrawnOnFace(glyph.get(), state.transform);
    EXPECT_EQ(drawn, DrawnOnFace(loud.get(), state.transform));
    EXPECT_NE(drawn, face) << "the glyph itself shows";
    // A transparent pixel leaves the face as it was.
    EXPECT_TRUE(std::equal(&drawn[at], &drawn[at + 4], &face[at])) << "x " << x << ", y " << y;
  }
}

// ---------------------------------------------------------------------------------------
// DecodePicture

TEST(DecodePicture, RefusesOtherFormatsAndDamagedData) {
  const Bytes banner = ReadArtwork("banner.jpg");
  const Bytes glyph = ReadArtwork("glyph.bmp");
  const std::size_t frame = WalkJpeg(banner).frame;
  struct Case {
    const char* name;
    Bytes data;
    const char* message;  // what the Exception's message starts with
  };
  std::vector<Case> cases;
  auto banner_with = [&](std::size_t at, unsigned char value) {
    Bytes b = banner;
    b[at] = value;
    return b;
  };
  auto glyph_with = [&](std::size_t at, std::uint32_t value) {
    Bytes b = glyph;
    SetLe32(b, at, value);
    return b;
  };
  cases.push_back({"empty", Bytes(), "Unknown picture format"});
  cases.push_back({"a GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
                   "Unknown picture format"});
  cases.push_back({"only the JPEG start marker", Bytes{0xFF, 0xD8}, "Picture cannot be decoded"});
  cases.push_back({"only the bitmap signature", Bytes{'B', 'M'}, "Picture cannot be decoded"});
  cases.push_back({"only the PNG signature", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
                   "Picture cannot be decoded"});
  {
    Bytes b = banner;
    SetBe16(b, frame + 5, 0);
    cases.push_back({"banner of height 0", b, "Picture cannot be decoded"});
  }
  cases.push_back(
      {"banner of 12 bits per sample", banner_with(frame + 4, 12), "Picture cannot be decoded"});
  cases.push_back({"glyph of height 0", glyph_with(kBmpHeight, 0), "Picture cannot be decoded"});
  cases.push_back(
      {"glyph compressed with RLE8", glyph_with(kBmpCompression, 1), "Picture cannot be decoded"});
  cases.push_back({"glyph wider than any row could be", glyph_with(kBmpWidth, 0x7FFFFFFF),
                   "Picture cannot be decoded"});
  for (const Case& c : cases) {
    const std::string refusal = RefusalOf(DecodePicture, c.data);
    EXPECT_EQ(refusal.rfind(c.message, 0), 0u) << c.name << ": \"" << refusal << "\"";
  }
}

// The loader would allocate the pixels of the size a header states; above 64 megapixels the
// decoding stops before that.
TEST(DecodePicture, RefusesPicturesOverSixtyFourMegapixelsBeforeAllocatingThem) {
  Bytes jpeg = ReadArtwork("banner.jpg");
  const std::size_t frame = WalkJpeg(jpeg).frame;
  SetBe16(jpeg, frame + 5, 60000);  // height
  SetBe16(jpeg, frame + 7, 60000);  // width
  Bytes bmp = ReadArtwork("glyph.bmp");
  SetLe32(bmp, kBmpWidth, 30000);
  SetLe32(bmp, kBmpHeight, 30000);
  for (const Bytes* file : {&jpeg, &bmp}) {
    EXPECT_EQ(RefusalOf(DecodePicture, *file), "Picture cannot be decoded: picture too large");
  }
}

// ---------------------------------------------------------------------------------------
// ReadIconDirectory and DecodeIcon

TEST(ReadIconDirectory, GivesThePngInPlaceWithItsHeaderFields) {
  for (const bool with_alpha : {true, false}) {
    SCOPED_TRACE(with_alpha ? "RGBA" : "RGB");
    const Bytes png = MakePng(16, 8, with_alpha);
    const Bytes ico = MakeIcon(png, 16, 8);
    const IconPng found = ReadIconDirectory(ico);
    EXPECT_EQ(found.bytes.data(), ico.data() + kIconImage);
    EXPECT_EQ(Bytes(found.bytes.begin(), found.bytes.end()), png);
    EXPECT_EQ(found.width, 16u);
    EXPECT_EQ(found.height, 8u);
    EXPECT_EQ(found.bit_depth, 8u);
    EXPECT_EQ(found.colour_type, with_alpha ? 6u : 2u);  // PNG colour types: RGBA 6, RGB 2
  }
}

TEST(DecodeIcon, DecodesTheOnePngImageWithItsAlpha) {
  const Bytes png = MakePng(16, 16, true);
  const Bytes ico = MakeIcon(png, 16, 16);
  const RefPtr<GdkPixbuf> icon = DecodeIcon(ico.data(), ico.size());
  ExpectRgbaPixbuf(icon.get(), 16, 16);
  if (!icon) return;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const Rgba expected{x * 16, y * 16, 200, (x + y) % 4 * 60 + 15};
      EXPECT_EQ(PixelAt(icon.get(), x, y), expected) << "x " << x << ", y " << y;
    }
  }
}

TEST(DecodeIcon, GivesAnOpaquePngASolidAlphaChannel) {
  const Bytes ico = MakeIcon(MakePng(8, 4, false), 8, 4);
  const RefPtr<GdkPixbuf> icon = DecodeIcon(ico.data(), ico.size());
  ExpectRgbaPixbuf(icon.get(), 8, 4);
  if (!icon) return;
  EXPECT_EQ(PixelAt(icon.get(), 7, 3), (Rgba{112, 48, 200, 255}));
}

TEST(DecodeIcon, RejectsMalformedContainersNamingTheFault) {
  const Bytes png = MakePng(16, 16, true);
  const Bytes valid = MakeIcon(png, 16, 16);
  struct Case {
    const char* name;
    Bytes ico;
    const char* fault;  // part of the Exception's message
  };
  std::vector<Case> cases;
  auto with_le32 = [&](std::size_t at, std::uint32_t v) {
    Bytes b = valid;
    SetLe32(b, at, v);
    return b;
  };
  auto with_le16 = [&](std::size_t at, std::uint32_t v) {
    Bytes b = valid;
    SetLe16(b, at, v);
    return b;
  };
  cases.push_back({"header cut off", Bytes(valid.begin(), valid.begin() + 5),
                   "cut short: ends inside its header"});
  cases.push_back({"directory cut off", Bytes(valid.begin(), valid.begin() + 20),
                   "cut short: ends inside its directory"});
  cases.push_back(
      {"two images", MakeIcon(png, 16, 16, 2), "holds 2 images instead of exactly one"});
  cases.push_back({"no image", with_le16(kIconCount, 0), "holds 0 images"});
  cases.push_back({"a cursor, type 2", with_le16(2, 2), "not an icon container (type 2)"});
  cases.push_back({"reserved word not 0", with_le16(0, 1), "reserved header field is not 0"});
  cases.push_back({"image offset past the end",
                   with_le32(kIconImageOffset, static_cast<std::uint32_t>(valid.size() + 1)),
                   "lies outside the data"});
  cases.push_back({"image size past the end",
                   with_le32(kIconImageSize, static_cast<std::uint32_t>(png.size() + 1)),
                   "lies outside the data"});
  cases.push_back({"offset plus size wrapping at 4 GiB",
                   [&] {
                     Bytes b = with_le32(kIconImageOffset, 0xFFFFFFF0u);
                     SetLe32(b, kIconImageSize, 0x20);
                     return b;
                   }(),
                   "lies outside the data"});
  cases.push_back({"image offset inside the directory", with_le32(kIconImageOffset, 6),
                   "image overlaps the directory"});
  cases.push_back({"directory says 32 x 32, PNG is 16 x 16", MakeIcon(png, 32, 32),
                   "PNG image is 16 x 16 but the directory says 32 x 32"});
  cases.push_back({"directory says 256 x 256, PNG is 16 x 16", MakeIcon(png, 0, 0),
                   "PNG image is 16 x 16 but the directory says 256 x 256"});
  cases.push_back({"directory says 16 x 8, PNG is 16 x 16", MakeIcon(png, 16, 8),
                   "PNG image is 16 x 16 but the directory says 16 x 8"});
  {
    // A 32-bit bitmap image without its file header, as older icons store them.
    const Bytes bmp = ReadArtwork("glyph.bmp");
    const Bytes without_file_header(bmp.begin() + 14, bmp.end());
    cases.push_back({"image stored as a bitmap", MakeIcon(without_file_header, 24, 24),
                     "image is not stored as PNG"});
  }
  {
    Bytes b = valid;
    std::memcpy(&b[kIconImage + 12], "IDAT", 4);
    cases.push_back({"PNG without its header chunk", b, "PNG image has no header"});
  }
  {
    // One byte of the compressed pixels changed: the chunk's checksum no longer matches.
    Bytes b = valid;
    std::size_t idat = kIconImage;
    while (idat + 4 < b.size() && std::memcmp(&b[idat], "IDAT", 4) != 0) ++idat;
    b[idat + 8] ^= 0x5A;
    cases.push_back({"damaged PNG pixel data", b, "Picture cannot be decoded"});
  }
  {
    // The PNG cut in the middle, with a directory that agrees: the loader gives the rows it got.
    Bytes b = valid;
    b.resize(kIconImage + png.size() / 2);
    SetLe32(b, kIconImageSize, static_cast<std::uint32_t>(png.size() / 2));
    cases.push_back({"PNG cut in half, directory agreeing", b, "Picture cannot be decoded"});
  }
  for (const Case& c : cases) {
    const std::string refusal = RefusalOf(DecodeIcon, c.ico);
    EXPECT_NE(refusal.find(c.fault), std::string::npos) << c.name << ": \"" << refusal << "\"";
  }
}

// ---------------------------------------------------------------------------------------
// Pictures stored decoded: GdkPixdata

// The three pictures among the program's resources are the build's GdkPixdata of
// artwork/banner.jpg, artwork/glyph.bmp and the PNG inside artwork/icon.ico: each must show
// exactly the pixels GdkPixbuf's loader gives for its file now, in the same layout, and be
// wrapped where it lies, never decoded or copied at run time.
TEST(StoredPicture, ArtworkResourcesAreTheirFilesDecodedPixelForPixelAndAreNotCopied) {
  struct Stored {
    const char* resource;
    const char* file;
    std::uint32_t type;
    PictureKind kind;
  };
  const Stored stored_artwork[] = {
      {"/artwork/banner.pixdata", "banner.jpg", kPixdataRgb, PictureKind::Picture},
      {"/artwork/glyph.pixdata", "glyph.bmp", kPixdataRgba, PictureKind::Picture},
      {"/artwork/icon.pixdata", "icon.ico", kPixdataRgba, PictureKind::Icon}};
  for (const Stored& artwork : stored_artwork) {
    SCOPED_TRACE(artwork.resource);
    const BytesPtr resource(
        g_resources_lookup_data(artwork.resource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    ASSERT_TRUE(resource);
    gsize size = 0;
    const void* data = g_bytes_get_data(resource.get(), &size);
    ASSERT_TRUE(StartsAsPixdata(data, size)) << "the build stored the picture as it came";
    const Bytes stored(static_cast<const unsigned char*>(data),
                       static_cast<const unsigned char*>(data) + size);
    EXPECT_EQ(GetBe32(stored, kPixdataType), artwork.type) << "8 bits per sample in plain rows";

    const RefPtr<GdkPixbuf> picture = LoadPicture(resource.get(), artwork.kind);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(PixelsInside(picture.get(), data, size)) << "the pixels were copied";

    // The file decoded here by GdkPixbuf, the way the program used to decode it at start-up
    // (the incremental loader; for the icon, the PNG found in the container's directory), and
    // for the banner and the glyph also through GdkPixbuf's file loader. GdkPixbuf's own icon
    // loader takes no PNG images.
    const Bytes file = ReadArtwork(artwork.file);
    std::vector<RefPtr<GdkPixbuf>> references;
    if (artwork.kind == PictureKind::Icon) {
      references.push_back(DecodeIcon(file.data(), file.size()));
    } else {
      GlibError error;
      references.push_back(take_ref(gdk_pixbuf_new_from_file(
          (std::string(ARTWORK_DIR) + "/" + artwork.file).c_str(), error.out())));
      ASSERT_TRUE(references.back()) << (error ? error.message() : "");
      references.push_back(DecodePicture(file.data(), file.size()));
    }
    for (const RefPtr<GdkPixbuf>& reference : references) {
      const GdkPixbuf* decoded = reference.get();
      EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), gdk_pixbuf_get_width(decoded));
      EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), gdk_pixbuf_get_height(decoded));
      EXPECT_EQ(gdk_pixbuf_get_n_channels(picture.get()), gdk_pixbuf_get_n_channels(decoded));
      EXPECT_EQ(gdk_pixbuf_get_has_alpha(picture.get()), gdk_pixbuf_get_has_alpha(decoded));
      EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(picture.get()),
                gdk_pixbuf_get_bits_per_sample(decoded));
      ASSERT_FALSE(HasFailure());
      int differing = 0;
      for (int y = 0; y < gdk_pixbuf_get_height(decoded); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(decoded); ++x) {
          const Rgba stored_pixel = PixelAt(picture.get(), x, y);
          const Rgba decoded_pixel = PixelAt(decoded, x, y);
          if (stored_pixel != decoded_pixel && ++differing <= 5) {
            ADD_FAILURE() << "(" << x << ", " << y << ") stored " << stored_pixel << ", decoded "
                          << decoded_pixel;
          }
        }
      }
      EXPECT_EQ(differing, 0) << "pixels differ";
    }
    if (std::string(artwork.file) == "banner.jpg") {
      EXPECT_EQ(PixelDigest(picture.get()), kBannerPixelsSha256);
    }
  }
}

// The stream's bytes live as long as the picture that shows them, and no longer: a picture that
// outlived them would draw freed memory, one that kept them would leak them.
TEST(StoredPicture, PictureHoldsTheStreamsBytesForItsLifetime) {
  for (const bool with_alpha : {false, true}) {
    SCOPED_TRACE(with_alpha ? "RGBA" : "RGB");
    auto* stream = new Bytes(MakePixdata(5, 3, with_alpha));
    bool released = false;
    struct Holder {
      Bytes* stream;
      bool* released;
    };
    GBytes* bytes = g_bytes_new_with_free_func(
        stream->data(), stream->size(),
        [](gpointer data) noexcept {
          auto* holder = static_cast<Holder*>(data);
          *holder->released = true;
          std::fill(holder->stream->begin(), holder->stream->end(), 0);
          delete holder->stream;
          delete holder;
        },
        new Holder{stream, &released});
    RefPtr<GdkPixbuf> picture = LoadPicture(bytes, PictureKind::Picture);
    g_bytes_unref(bytes);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(released) << "the bytes went while the picture shows them";
    EXPECT_EQ(PatternFault(picture.get(), 5, 3, with_alpha), "");
    picture.reset();
    EXPECT_TRUE(released) << "the bytes outlived the picture";
  }
}

// The one way in from a definition: the resource's bytes become a picture by what they hold and
// the kind asked for. A stream decoded at build time is shown where it lies, for either kind,
// unless an icon needs an alpha channel added; anything else is decoded, an icon as an icon.
TEST(LoadPicture, TakesEachFormAsItsKindSays) {
  struct Case {
    const char* name;
    Bytes data;
    PictureKind kind;
    bool in_place;  // the pixels lie in the resource's bytes
    bool alpha;
    int side;
  };
  const Case cases[] = {
      {"pixdata RGB, a picture", MakePixdata(5, 5, false), PictureKind::Picture, true, false, 5},
      {"pixdata RGBA, a picture", MakePixdata(4, 4, true), PictureKind::Picture, true, true, 4},
      {"pixdata RGBA, an icon", MakePixdata(4, 4, true), PictureKind::Icon, true, true, 4},
      {"pixdata RGB, an icon: alpha added", MakePixdata(5, 5, false), PictureKind::Icon, false,
       true, 5},
      {"PNG, a picture", MakePng(16, 16, true), PictureKind::Picture, false, true, 16},
      {"icon container, an icon", MakeIcon(MakePng(16, 16, false), 16, 16), PictureKind::Icon,
       false, true, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BytesPtr bytes(g_bytes_new(c.data.data(), c.data.size()));
    const RefPtr<GdkPixbuf> picture = LoadPicture(bytes.get(), c.kind);
    ASSERT_TRUE(picture);
    EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), c.side);
    EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), c.side);
    EXPECT_EQ(static_cast<bool>(gdk_pixbuf_get_has_alpha(picture.get())), c.alpha);
    EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(picture.get()), 8);
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes.get(), &size);
    EXPECT_EQ(PixelsInside(picture.get(), data, size), c.in_place);
  }
  // Each kind refuses what only the other takes.
  const Bytes png = MakePng(16, 16, true);
  const Bytes icon = MakeIcon(png, 16, 16);
  const BytesPtr png_bytes(g_bytes_new(png.data(), png.size()));
  const BytesPtr icon_bytes(g_bytes_new(icon.data(), icon.size()));
  EXPECT_THROW(LoadPicture(png_bytes.get(), PictureKind::Icon), Exception);
  EXPECT_THROW(LoadPicture(icon_bytes.get(), PictureKind::Picture), Exception);
}

// Bytes handed over without an owner may go right after: their pixels are copied.
TEST(StoredPicture, PixelsOfBareBytesAreCopied) {
  for (const bool with_alpha : {false, true}) {
    SCOPED_TRACE(with_alpha ? "RGBA" : "RGB");
    Bytes stream = MakePixdata(7, 4, with_alpha);
    const RefPtr<GdkPixbuf> picture = DecodePicture(stream.data(), stream.size());
    ASSERT_TRUE(picture);
    EXPECT_FALSE(PixelsInside(picture.get(), stream.data(), stream.size()));
    std::fill(stream.begin(), stream.end(), 0);
    EXPECT_EQ(PatternFault(picture.get(), 7, 4, with_alpha), "");
  }
}

// A stream whose header disagrees with its length or describes rows the program does not take
// is refused, through either way in, before any row is read.
TEST(StoredPicture, RefusesDamagedOrForeignStreams) {
  const Bytes valid = MakePixdata(4, 2, true);  // rows of 16 bytes
  auto with = [&](std::size_t at, std::uint32_t value) {
    Bytes b = valid;
    SetBe32(b, at, value);
    return b;
  };
  auto resized = [&](std::size_t size, bool length_agreeing) {
    Bytes b = valid;
    b.resize(size, 0);
    if (length_agreeing) SetBe32(b, kPixdataLength, static_cast<std::uint32_t>(size));
    return b;
  };
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"only the magic", Bytes{'G', 'd', 'k', 'P'}},
      {"header cut off", resized(kPixdataRows - 1, false)},
      {"header alone, its length agreeing", resized(kPixdataRows, true)},
      {"last byte missing", resized(valid.size() - 1, false)},
      {"last row missing, the length agreeing", resized(valid.size() - 16, true)},
      {"one byte more than the length says", resized(valid.size() + 1, false)},
      {"one row more than the height says", resized(valid.size() + 16, true)},
      {"length field larger", with(kPixdataLength, static_cast<std::uint32_t>(valid.size() + 16))},
      {"length field below the header's", with(kPixdataLength, 4)},
      {"width 0", with(kPixdataWidth, 0)},
      {"height 0", with(kPixdataHeight, 0)},
      {"rows shorter than the width", with(kPixdataWidth, 5)},
      {"row stride 0", with(kPixdataRowstride, 0)},
      // 16 x (2 + 2^28) is 2^32 + 32: in 32-bit arithmetic the rows would seem to fill the stream.
      {"height wrapping the rows' size", with(kPixdataHeight, 2 + (1u << 28))},
      {"row stride of 2^31", with(kPixdataRowstride, 0x80000000u)},
      {"colour type 3", with(kPixdataType, 0x01010003)},
      {"colour type 0", with(kPixdataType, 0x01010000)},
      {"16 bits per sample", with(kPixdataType, 0x01020002)},
      {"run-length encoded", with(kPixdataType, 0x02010002)},
      {"no encoding", with(kPixdataType, 0x00010002)},
      {"stray type bits", with(kPixdataType, 0x01010102)},
  };
  ASSERT_EQ(RefusalOf(DecodePicture, valid), "") << "the fixture itself decodes";
  ASSERT_EQ(RefusalOf(LoadPictureFromBytes, valid), "");
  for (const auto& c : cases) {
    for (const Decoder decode : {Decoder{DecodePicture}, Decoder{LoadPictureFromBytes}}) {
      const std::string refusal = RefusalOf(decode, c.data);
      EXPECT_EQ(refusal.rfind("Picture cannot be decoded: the pixdata stream", 0), 0u)
          << c.name << (decode == LoadPictureFromBytes ? " (resource bytes)" : " (bare bytes)")
          << ": \"" << refusal << "\"";
    }
  }
}

// ---------------------------------------------------------------------------------------
// Every decoder

struct DecoderCase {
  const char* name;
  Decoder decode;
  Bytes data;
  std::size_t stride;  // every how many lengths are tried, to bound the run time
};

std::vector<DecoderCase> AllDecoderCases() {
  return {
      {"baseline JPEG fixture", DecodePicture, MakeBaselineJpeg(), 1},
      {"banner", DecodePicture, ReadArtwork("banner.jpg"), 37},
      {"glyph, rows bottom-up", DecodePicture, ReadArtwork("glyph.bmp"), 1},
      {"glyph, rows top-down", DecodePicture, TopDownGlyph(), 1},
      {"PNG fixture", DecodePicture, MakePng(16, 16, true), 1},
      {"RGB pixdata fixture", DecodePicture, MakePixdata(5, 3, false), 1},
      {"RGBA pixdata fixture, as resource bytes", LoadPictureFromBytes, MakePixdata(4, 4, true), 1},
      {"icon fixture", DecodeIcon, MakeIcon(MakePng(16, 16, true), 16, 16), 1},
      {"window icon", DecodeIcon, ReadArtwork("icon.ico"), 1},
  };
}

// A file that stops early is refused, never drawn with the rows that did not come.
TEST(Decoders, RejectEveryTruncation) {
  for (const DecoderCase& c : AllDecoderCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.data.empty());
    EXPECT_TRUE(c.decode(c.data.data(), c.data.size())) << "the whole file decodes";
    for (std::size_t length = 0; length < c.data.size(); length += c.stride) {
      EXPECT_THROW(c.decode(c.data.data(), length), Exception) << "first " << length << " bytes";
    }
  }
}

// The top-down glyph really is the same picture stored the other way round.
TEST(Decoders, GlyphRowsComeOutTheSameInEitherStoredOrder) {
  const Bytes bottom_up = ReadArtwork("glyph.bmp");
  const Bytes top_down = TopDownGlyph();
  const RefPtr<GdkPixbuf> a = DecodePicture(bottom_up.data(), bottom_up.size());
  const RefPtr<GdkPixbuf> b = DecodePicture(top_down.data(), top_down.size());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(PixelDigest(a.get()), PixelDigest(b.get()));
}

// Random damage to valid files: every outcome must be a picture or an Exception (a crash, a
// hang or another exception type fails). Most useful under AddressSanitizer.
TEST(Decoders, SurviveRandomlyDamagedFiles) {
  constexpr int kRounds = 300;
  std::mt19937 random(20240611);
  for (const DecoderCase& c : AllDecoderCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.data.empty());
    for (int round = 0; round < kRounds; ++round) {
      Bytes damaged = c.data;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        damaged[random() % damaged.size()] = static_cast<unsigned char>(random());
      }
      try {
        const RefPtr<GdkPixbuf> pixbuf = c.decode(damaged.data(), damaged.size());
        ASSERT_TRUE(pixbuf);
        EXPECT_GT(gdk_pixbuf_get_width(pixbuf.get()), 0);
        EXPECT_GT(gdk_pixbuf_get_height(pixbuf.get()), 0);
      } catch (const Exception&) {
        // refused: fine
      }
    }
  }
}

}  // namespace
