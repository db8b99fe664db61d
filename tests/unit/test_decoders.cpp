// The three artwork decoders (JPEG banner, PNG-in-ICO window icon, 32-bit BMP glyph): first
// on the real artwork files, then on small files built here that show the faults a decoder
// can have: flipped rows, ignored channel masks, lost or premultiplied alpha, offsets and sizes
// taken on trust, truncated or corrupt data.
#include "bitmap_file.h"
#include "icon_file.h"
#include "jpeg_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "exceptions.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Decoder = GObjectPtr<GdkPixbuf> (*)(const void*, std::size_t);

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

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgba& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// The pixel at (x, y) counted from the top-left; alpha 255 for a pixbuf without alpha.
Rgba PixelAt(const GdkPixbuf* pixbuf, int x, int y) {
  const unsigned char* p = gdk_pixbuf_get_pixels(pixbuf) +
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

// ---------------------------------------------------------------------------------------
// Bitmap fixtures

// Which info header the fixture carries, and with it the compression.
enum class BmpHeader {
  kInfoRgb,        // 40 bytes, BI_RGB: blue, green, red, alpha bytes
  kInfoBitfields,  // 40 bytes, BI_BITFIELDS with three masks after it, no alpha mask
  kV4Bitfields,    // 108 bytes, BI_BITFIELDS with four masks inside
  kV5Bitfields,    // 124 bytes, BI_BITFIELDS with four masks inside
  kV5Rgb,          // 124 bytes, BI_RGB: the mask fields are ignored
};

struct Masks {
  std::uint32_t r, g, b, a;
};

// The usual layout: blue, green, red, alpha in byte order.
constexpr Masks kBgraMasks{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

// A channel value put into its mask; exact for any mask width when value is 0, 85, 170 or
// 255, and for any value with an 8-bit mask.
std::uint32_t Place(int value, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint64_t top = mask >> shift;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) * top / 255) << shift;
}

std::uint32_t Encode(const Rgba& p, const Masks& m) {
  return Place(p.r, m.r) | Place(p.g, m.g) | Place(p.b, m.b) | Place(p.a, m.a);
}

// A 32-bit bitmap of `pixels` (top row first) in the given header form and row order.
Bytes MakeBitmap(int width, int height, const std::vector<Rgba>& pixels, BmpHeader header,
                 bool bottom_up, const Masks& masks = kBgraMasks) {
  const bool v4 = header == BmpHeader::kV4Bitfields;
  const bool v5 = header == BmpHeader::kV5Bitfields || header == BmpHeader::kV5Rgb;
  const std::uint32_t info_size = v4 ? 108 : v5 ? 124 : 40;
  const bool bitfields = header != BmpHeader::kInfoRgb && header != BmpHeader::kV5Rgb;
  const std::uint32_t trailing = header == BmpHeader::kInfoBitfields ? 12 : 0;
  const std::uint32_t offset = 14 + info_size + trailing;
  const auto pixel_bytes = static_cast<std::uint32_t>(width * height * 4);

  Bytes b = {'B', 'M'};
  PutLe32(b, offset + pixel_bytes);
  PutLe32(b, 0);  // two reserved words
  PutLe32(b, offset);
  PutLe32(b, info_size);
  PutLe32(b, static_cast<std::uint32_t>(width));
  PutLe32(b, static_cast<std::uint32_t>(bottom_up ? height : -height));
  PutLe16(b, 1);   // planes
  PutLe16(b, 32);  // bits per pixel
  PutLe32(b, bitfields ? 3 : 0);
  PutLe32(b, pixel_bytes);
  PutLe32(b, 2835);  // 72 dots per inch, twice
  PutLe32(b, 2835);
  PutLe32(b, 0);  // palette size, important colours
  PutLe32(b, 0);
  if (info_size > 40) {
    // BI_RGB gets zero masks, which a decoder must not use.
    for (std::uint32_t m : {masks.r, masks.g, masks.b, masks.a}) PutLe32(b, bitfields ? m : 0);
    b.insert(b.end(), {'B', 'G', 'R', 's'});
    b.resize(14 + info_size, 0);
  }
  if (trailing) {
    for (std::uint32_t m : {masks.r, masks.g, masks.b}) PutLe32(b, m);
  }
  for (int stored = 0; stored < height; ++stored) {
    const int y = bottom_up ? height - 1 - stored : stored;
    for (int x = 0; x < width; ++x) PutLe32(b, Encode(pixels[y * width + x], masks));
  }
  return b;
}

// 2 wide and 3 high, every pixel different; the partially transparent ones have colours
// that premultiplying by alpha would change.
const std::vector<Rgba> kSmallImage = {
    {200, 100, 37, 128}, {10, 20, 30, 255},     // top row
    {255, 0, 0, 64},     {0, 255, 0, 0},        //
    {1, 2, 3, 4},        {250, 240, 230, 200},  // bottom row
};

// ---------------------------------------------------------------------------------------
// Icon fixtures

// A PNG made by GdkPixbuf: a pattern with partial alpha, or opaque.
Bytes MakePng(int width, int height, bool with_alpha) {
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, with_alpha, 8, width, height));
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
  GError* error = nullptr;
  const bool saved =
      gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &error, nullptr);
  EXPECT_TRUE(saved) << (error ? error->message : "");
  if (error) g_error_free(error);
  Bytes png(buffer, buffer + size);
  g_free(buffer);
  return png;
}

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

// Offsets in a one-image icon container.
constexpr std::size_t kIconCount = 4;
constexpr std::size_t kIconImageSize = 14;
constexpr std::size_t kIconImageOffset = 18;
constexpr std::size_t kIconImage = 22;

// ---------------------------------------------------------------------------------------
// JPEG fixtures

// A JPEG made with libjpeg's compressor from `samples` (top row first, `components` each).
Bytes EncodeJpeg(int width, int height, J_COLOR_SPACE space, int components, bool progressive,
                 const std::vector<unsigned char>& samples) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<unsigned char*>(samples.data()) +
                static_cast<std::size_t>(info.next_scanline) * width * components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes jpeg(buffer, buffer + size);
  std::free(buffer);
  return jpeg;
}

// A 32 x 16 picture: left half one colour, right half another (halves on MCU boundaries,
// so chroma subsampling does not blend them).
constexpr int kJpegWidth = 32;
constexpr int kJpegHeight = 16;

Bytes MakeHalvesJpeg(J_COLOR_SPACE space, bool progressive, const std::vector<int>& left,
                     const std::vector<int>& right) {
  const int components = static_cast<int>(left.size());
  std::vector<unsigned char> samples;
  for (int y = 0; y < kJpegHeight; ++y) {
    for (int x = 0; x < kJpegWidth; ++x) {
      for (int c : x < kJpegWidth / 2 ? left : right) {
        samples.push_back(static_cast<unsigned char>(c));
      }
    }
  }
  return EncodeJpeg(kJpegWidth, kJpegHeight, space, components, progressive, samples);
}

Bytes MakeBaselineJpeg() { return MakeHalvesJpeg(JCS_RGB, false, {200, 40, 30}, {30, 90, 220}); }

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

// ---------------------------------------------------------------------------------------
// The real artwork

TEST(Artwork, BannerIsAProgressiveJfifOf400By150AndDecodes) {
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

  const GObjectPtr<GdkPixbuf> banner = DecodeJpeg(jpeg.data(), jpeg.size());
  ASSERT_TRUE(banner);
  EXPECT_EQ(gdk_pixbuf_get_width(banner.get()), 400);
  EXPECT_EQ(gdk_pixbuf_get_height(banner.get()), 150);
  EXPECT_EQ(gdk_pixbuf_get_n_channels(banner.get()), 3);
  EXPECT_FALSE(gdk_pixbuf_get_has_alpha(banner.get()));
  EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(banner.get()), 8);

  // The white title strokes are 2 to 3 pixels wide: only the full detail of the final scan
  // shows them at full brightness (an early scan gives blurred block averages).
  int brightest = 0;
  for (int y = 62; y < 92; ++y) {
    for (int x = 123; x < 380; ++x) {
      const Rgba p = PixelAt(banner.get(), x, y);
      brightest = std::max(brightest, std::min({p.r, p.g, p.b}));
    }
  }
  EXPECT_GE(brightest, 240);
  // The background right of the title is blue.
  const Rgba background = PixelAt(banner.get(), 392, 112);
  EXPECT_GT(background.b, background.r + 60) << background;
}

TEST(Artwork, IconIsOne256PixelPngWithTransparencyAround) {
  const Bytes ico = ReadArtwork("icon.ico");
  ASSERT_GT(ico.size(), kIconImage + 33);
  EXPECT_EQ(GetLe16(ico, 0), 0u);
  EXPECT_EQ(GetLe16(ico, 2), 1u);
  EXPECT_EQ(GetLe16(ico, kIconCount), 1u);
  EXPECT_EQ(ico[6], 0) << "width byte 0 means 256";
  EXPECT_EQ(ico[7], 0) << "height byte 0 means 256";
  const std::size_t png = GetLe32(ico, kIconImageOffset);
  ASSERT_EQ(png + GetLe32(ico, kIconImageSize), ico.size());
  EXPECT_EQ(std::memcmp(&ico[png], "\x89PNG\r\n\x1a\n", 8), 0);
  EXPECT_EQ(ico[png + 24], 8) << "PNG bit depth";
  EXPECT_EQ(ico[png + 25], 6) << "PNG colour type RGBA";

  const GObjectPtr<GdkPixbuf> icon = DecodeIcon(ico.data(), ico.size());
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
  ASSERT_GT(bmp.size(), 54u);
  ASSERT_EQ(bmp[0], 'B');
  ASSERT_EQ(bmp[1], 'M');
  const std::uint32_t info_size = GetLe32(bmp, 14);
  ASSERT_TRUE(info_size == 40 || info_size == 108 || info_size == 124) << info_size;
  ASSERT_EQ(GetLe32(bmp, 18), 24u);
  ASSERT_EQ(GetLe32(bmp, 22), 24u) << "positive height: rows stored bottom-up";
  ASSERT_EQ(GetLe16(bmp, 28), 32u);
  const std::uint32_t compression = GetLe32(bmp, 30);
  ASSERT_TRUE(compression == 0 || compression == 3) << compression;
  if (compression == 3) {
    // Read below as blue, green, red, alpha bytes: the masks must say so.
    ASSERT_GE(info_size, 108u) << "an alpha mask needs a V4 or V5 header";
    EXPECT_EQ(GetLe32(bmp, 54), kBgraMasks.r);
    EXPECT_EQ(GetLe32(bmp, 58), kBgraMasks.g);
    EXPECT_EQ(GetLe32(bmp, 62), kBgraMasks.b);
    EXPECT_EQ(GetLe32(bmp, 66), kBgraMasks.a);
  }
  const std::size_t offset = GetLe32(bmp, 10);
  ASSERT_EQ(offset + 24 * 24 * 4, bmp.size());

  const GObjectPtr<GdkPixbuf> glyph = DecodeBitmap(bmp.data(), bmp.size());
  ExpectRgbaPixbuf(glyph.get(), 24, 24);
  int partial = 0;
  for (int stored_row = 0; stored_row < 24; ++stored_row) {
    for (int x = 0; x < 24; ++x) {
      const std::size_t at = offset + (stored_row * 24 + x) * 4;
      const Rgba in_file{bmp[at + 2], bmp[at + 1], bmp[at], bmp[at + 3]};
      partial += in_file.a > 0 && in_file.a < 255;
      EXPECT_EQ(PixelAt(glyph.get(), x, 23 - stored_row), in_file)
          << "x " << x << ", stored row " << stored_row;
    }
  }
  EXPECT_GT(partial, 0) << "the glyph's edges are anti-aliased";
}

// ---------------------------------------------------------------------------------------
// DecodeBitmap

TEST(DecodeBitmap, KeepsEveryPixelInPlaceInEachHeaderFormAndRowOrder) {
  struct Case {
    const char* name;
    BmpHeader header;
    bool bottom_up;
  };
  const Case cases[] = {
      {"40-byte BI_RGB, bottom-up", BmpHeader::kInfoRgb, true},
      {"40-byte BI_RGB, top-down", BmpHeader::kInfoRgb, false},
      {"40-byte BI_BITFIELDS, bottom-up", BmpHeader::kInfoBitfields, true},
      {"40-byte BI_BITFIELDS, top-down", BmpHeader::kInfoBitfields, false},
      {"V4 BI_BITFIELDS, bottom-up", BmpHeader::kV4Bitfields, true},
      {"V4 BI_BITFIELDS, top-down", BmpHeader::kV4Bitfields, false},
      {"V5 BI_BITFIELDS, bottom-up", BmpHeader::kV5Bitfields, true},
      {"V5 BI_BITFIELDS, top-down", BmpHeader::kV5Bitfields, false},
      {"V5 BI_RGB, bottom-up", BmpHeader::kV5Rgb, true},
      {"V5 BI_RGB, top-down", BmpHeader::kV5Rgb, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bmp = MakeBitmap(2, 3, kSmallImage, c.header, c.bottom_up);
    const GObjectPtr<GdkPixbuf> pixbuf = DecodeBitmap(bmp.data(), bmp.size());
    ExpectRgbaPixbuf(pixbuf.get(), 2, 3);
    if (!pixbuf) continue;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 2; ++x) {
        Rgba expected = kSmallImage[y * 2 + x];
        // Three masks and no alpha mask: the pixels are opaque.
        if (c.header == BmpHeader::kInfoBitfields) expected.a = 255;
        EXPECT_EQ(PixelAt(pixbuf.get(), x, y), expected) << "x " << x << ", y " << y;
      }
    }
  }
}

TEST(DecodeBitmap, TakesChannelsFromWhereTheMasksPutThem) {
  struct Case {
    const char* name;
    Masks masks;
  };
  const Case cases[] = {
      {"red, green, blue, alpha from the top byte down",
       {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}},
      {"blue, green, red, alpha from the top byte down",
       {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}},
      {"10 bits of red, green and blue, 2 of alpha",
       {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
  };
  // Channel values that every mask width above holds exactly.
  const std::vector<Rgba> image = {{255, 0, 85, 170}, {170, 255, 0, 85},    {0, 85, 170, 255},
                                   {85, 170, 255, 0}, {255, 255, 255, 255}, {0, 0, 0, 85}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bmp = MakeBitmap(2, 3, image, BmpHeader::kV5Bitfields, true, c.masks);
    const GObjectPtr<GdkPixbuf> pixbuf = DecodeBitmap(bmp.data(), bmp.size());
    ExpectRgbaPixbuf(pixbuf.get(), 2, 3);
    if (!pixbuf) continue;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(pixbuf.get(), i % 2, i / 2), image[i]) << i;
  }
}

TEST(DecodeBitmap, RejectsWhatItCannotDecodeAndNeverReadsPastTheData) {
  const Bytes valid = MakeBitmap(2, 3, kSmallImage, BmpHeader::kV5Bitfields, true);
  const auto size = static_cast<std::uint32_t>(valid.size());
  const std::uint32_t offset = GetLe32(valid, 10);
  struct Case {
    const char* name;
    std::size_t at;  // offset of the field changed
    int width;       // 2 or 4 bytes
    std::uint32_t value;
  };
  const Case cases[] = {
      {"not starting with BM", 0, 2, 'B' | ('A' << 8)},
      {"12-byte core header", 14, 4, 12},
      {"64-byte header", 14, 4, 64},
      {"info header larger than the file", 14, 4, 124 + size},
      {"two planes", 26, 2, 2},
      {"24 bits per pixel", 28, 2, 24},
      {"RLE8 compression", 30, 4, 1},
      {"PNG compression", 30, 4, 5},
      {"zero width", 18, 4, 0},
      {"negative width", 18, 4, static_cast<std::uint32_t>(-2)},
      {"zero height", 22, 4, 0},
      {"most negative height", 22, 4, 0x80000000u},
      {"width whose rows need more than 4 GiB", 18, 4, 0x7FFFFFFF},
      {"height far beyond the data", 22, 4, 0x7FFFFFFF},
      {"negative height far beyond the data", 22, 4, static_cast<std::uint32_t>(-0x40000000)},
      {"pixel offset inside the headers", 10, 4, offset - 1},
      {"pixel offset past the end", 10, 4, size + 1},
      {"pixel offset near 4 GiB", 10, 4, 0xFFFFFFF0u},
      {"pixel offset leaving one row too few", 10, 4, offset + 8},
      {"empty red mask", 54, 4, 0},
      {"green mask in two pieces", 58, 4, 0x00F00F00},
  };
  for (const Case& c : cases) {
    Bytes bmp = valid;
    if (c.width == 2) {
      SetLe16(bmp, c.at, c.value);
    } else {
      SetLe32(bmp, c.at, c.value);
    }
    EXPECT_THROW(DecodeBitmap(bmp.data(), bmp.size()), Exception) << c.name;
  }
  // 40-byte header with BI_BITFIELDS: its three masks must be there before the pixels.
  Bytes masks_cut = MakeBitmap(2, 3, kSmallImage, BmpHeader::kInfoBitfields, true);
  masks_cut.resize(14 + 40 + 8);
  EXPECT_THROW(DecodeBitmap(masks_cut.data(), masks_cut.size()), Exception) << "masks cut off";
}

// ---------------------------------------------------------------------------------------
// DecodeIcon

TEST(DecodeIcon, DecodesTheOnePngImageWithItsAlpha) {
  const Bytes png = MakePng(16, 16, true);
  const Bytes ico = MakeIcon(png, 16, 16);
  const GObjectPtr<GdkPixbuf> icon = DecodeIcon(ico.data(), ico.size());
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
  const GObjectPtr<GdkPixbuf> icon = DecodeIcon(ico.data(), ico.size());
  ExpectRgbaPixbuf(icon.get(), 8, 4);
  if (!icon) return;
  EXPECT_EQ(PixelAt(icon.get(), 7, 3), (Rgba{112, 48, 200, 255}));
}

TEST(DecodeIcon, RejectsMalformedContainers) {
  const Bytes png = MakePng(16, 16, true);
  const Bytes valid = MakeIcon(png, 16, 16);
  struct Case {
    const char* name;
    Bytes ico;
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
  cases.push_back({"two images", MakeIcon(png, 16, 16, 2)});
  cases.push_back({"no image", with_le16(kIconCount, 0)});
  cases.push_back({"a cursor, type 2", with_le16(2, 2)});
  cases.push_back({"reserved word not 0", with_le16(0, 1)});
  cases.push_back({"image offset past the end",
                   with_le32(kIconImageOffset, static_cast<std::uint32_t>(valid.size() + 1))});
  cases.push_back({"image size past the end",
                   with_le32(kIconImageSize, static_cast<std::uint32_t>(png.size() + 1))});
  cases.push_back({"offset plus size wrapping at 4 GiB", [&] {
                     Bytes b = with_le32(kIconImageOffset, 0xFFFFFFF0u);
                     SetLe32(b, kIconImageSize, 0x20);
                     return b;
                   }()});
  cases.push_back({"image offset inside the directory", with_le32(kIconImageOffset, 6)});
  cases.push_back({"directory says 32 x 32, PNG is 16 x 16", MakeIcon(png, 32, 32)});
  cases.push_back({"directory says 256 x 256, PNG is 16 x 16", MakeIcon(png, 0, 0)});
  cases.push_back({"directory says 16 x 8, PNG is 16 x 16", MakeIcon(png, 16, 8)});
  {
    // A 32-bit bitmap image without its file header, as older icons store them.
    const Bytes bmp = MakeBitmap(2, 3, kSmallImage, BmpHeader::kInfoRgb, true);
    const Bytes without_file_header(bmp.begin() + 14, bmp.end());
    cases.push_back({"image stored as a bitmap", MakeIcon(without_file_header, 2, 3)});
  }
  {
    // One byte of the compressed pixels changed: the chunk's checksum no longer matches.
    Bytes b = valid;
    std::size_t idat = kIconImage;
    while (idat + 4 < b.size() && std::memcmp(&b[idat], "IDAT", 4) != 0) ++idat;
    b[idat + 8] ^= 0x5A;
    cases.push_back({"damaged PNG pixel data", b});
  }
  {
    // The PNG cut in the middle, with a directory that agrees: the loader must notice.
    Bytes b = valid;
    b.resize(kIconImage + png.size() / 2);
    SetLe32(b, kIconImageSize, static_cast<std::uint32_t>(png.size() / 2));
    cases.push_back({"PNG cut in half, directory agreeing", b});
  }
  for (const Case& c : cases) {
    EXPECT_THROW(DecodeIcon(c.ico.data(), c.ico.size()), Exception) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// DecodeJpeg

TEST(DecodeJpeg, DecodesBaselineAndProgressiveColourAndGrey) {
  struct Case {
    const char* name;
    J_COLOR_SPACE space;
    bool progressive;
    std::vector<int> left, right;
  };
  const Case cases[] = {
      {"baseline colour", JCS_RGB, false, {200, 40, 30}, {30, 90, 220}},
      {"progressive colour", JCS_RGB, true, {200, 40, 30}, {30, 90, 220}},
      {"baseline grey", JCS_GRAYSCALE, false, {60}, {210}},
      {"progressive grey", JCS_GRAYSCALE, true, {60}, {210}},
  };
  constexpr int kTolerance = 8;  // JPEG is lossy
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes jpeg = MakeHalvesJpeg(c.space, c.progressive, c.left, c.right);
    const JpegMarkers markers = WalkJpeg(jpeg);
    ASSERT_TRUE(Contains(markers.codes, c.progressive ? 0xC2 : 0xC0)) << "fixture's frame type";

    const GObjectPtr<GdkPixbuf> pixbuf = DecodeJpeg(jpeg.data(), jpeg.size());
    ASSERT_TRUE(pixbuf);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), kJpegWidth);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), kJpegHeight);
    EXPECT_EQ(gdk_pixbuf_get_n_channels(pixbuf.get()), 3);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
    for (const auto& [x, colour] : {std::pair{4, c.left}, std::pair{27, c.right}}) {
      for (int y : {2, 13}) {
        const Rgba p = PixelAt(pixbuf.get(), x, y);
        const int expected[3] = {colour[0], colour[colour.size() > 1 ? 1 : 0],
                                 colour[colour.size() > 1 ? 2 : 0]};
        EXPECT_NEAR(p.r, expected[0], kTolerance) << "x " << x << ", y " << y;
        EXPECT_NEAR(p.g, expected[1], kTolerance) << "x " << x << ", y " << y;
        EXPECT_NEAR(p.b, expected[2], kTolerance) << "x " << x << ", y " << y;
      }
    }
  }
}

TEST(DecodeJpeg, RejectsCorruptOrUnconvertibleData) {
  const Bytes baseline = MakeBaselineJpeg();
  const Bytes banner = ReadArtwork("banner.jpg");
  struct Case {
    const char* name;
    Bytes jpeg;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", Bytes()});
  cases.push_back({"a GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}});
  cases.push_back({"only the start marker", Bytes{0xFF, 0xD8}});
  // Entropy-coded data of all one bits (0xFF 0x00 is a stuffed 0xFF byte): no Huffman code
  // is all ones, so decoding hits an invalid code.
  for (const auto& [name, source] :
       {std::pair{"baseline body of all one bits", &baseline},
        std::pair{"progressive banner body of all one bits", &banner}}) {
    Bytes b = *source;
    const std::size_t start = WalkJpeg(b).scan_data;
    for (std::size_t i = start; i + 1 < std::min(b.size() - 2, start + 400); i += 2) {
      b[i] = 0xFF;
      b[i + 1] = 0x00;
    }
    cases.push_back({name, b});
  }
  {
    // The end-of-image marker in the middle of the scan: the picture stops short.
    Bytes b = baseline;
    const std::size_t middle = (WalkJpeg(b).scan_data + b.size()) / 2;
    b[middle] = 0xFF;
    b[middle + 1] = 0xD9;
    cases.push_back({"end marker inside the scan", b});
  }
  {
    Bytes b = baseline;
    const std::size_t frame = WalkJpeg(b).frame;
    b[frame + 5] = 0;
    b[frame + 6] = 0;
    cases.push_back({"frame height 0", b});
  }
  {
    Bytes b = baseline;
    b[WalkJpeg(b).frame + 4] = 12;
    cases.push_back({"12 bits per sample", b});
  }
  {
    // libjpeg cannot turn CMYK into RGB.
    std::vector<unsigned char> samples(16 * 8 * 4, 90);
    cases.push_back({"CMYK", EncodeJpeg(16, 8, JCS_CMYK, 4, false, samples)});
  }
  for (const Case& c : cases) {
    EXPECT_THROW(DecodeJpeg(c.jpeg.data(), c.jpeg.size()), Exception) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// All three decoders

struct DecoderCase {
  const char* name;
  Decoder decode;
  Bytes data;
  std::size_t stride;  // every how many lengths are tried, to bound the run time
};

std::vector<DecoderCase> AllDecoderCases() {
  return {
      {"baseline JPEG fixture", DecodeJpeg, MakeBaselineJpeg(), 1},
      {"progressive JPEG fixture", DecodeJpeg,
       MakeHalvesJpeg(JCS_RGB, true, {200, 40, 30}, {30, 90, 220}), 1},
      {"banner", DecodeJpeg, ReadArtwork("banner.jpg"), 37},
      {"icon fixture", DecodeIcon, MakeIcon(MakePng(16, 16, true), 16, 16), 1},
      {"window icon", DecodeIcon, ReadArtwork("icon.ico"), 1},
      {"bitmap fixture, 40-byte header with masks", DecodeBitmap,
       MakeBitmap(2, 3, kSmallImage, BmpHeader::kInfoBitfields, false), 1},
      {"glyph", DecodeBitmap, ReadArtwork("glyph.bmp"), 1},
  };
}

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
        const GObjectPtr<GdkPixbuf> pixbuf = c.decode(damaged.data(), damaged.size());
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
