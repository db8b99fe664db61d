// Pictures decoded ahead on the prefetch thread: each one is handed out once, only for the very
// bytes and the kind it was decoded as, with the pixels a decoding here and now gives, and an
// error raised ahead reaches the taker as if it had decoded the bytes itself; a picture stored
// decoded is never queued. The definitions read ahead are the launcher's own and the test forms'.
#include "picture_prefetch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exceptions.h"
#include "form_loader.h"
#include "icon_file.h"
#include "picture_file.h"

namespace {

// A picture among the program's resources: its bytes stay where they are for the whole run.
struct Resource {
  const void* data = nullptr;
  std::size_t size = 0;
};

Resource Lookup(const char* path) {
  BytesPtr bytes(g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  EXPECT_TRUE(bytes) << path << " is not among the resources";
  if (!bytes) return {};
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes.get(), &size);
  return {data, size};
}

// Whether two pictures have the same size, layout and pixels.
bool SamePicture(const GdkPixbuf* one, const GdkPixbuf* other) {
  const int height = gdk_pixbuf_get_height(one);
  if (gdk_pixbuf_get_width(one) != gdk_pixbuf_get_width(other) ||
      height != gdk_pixbuf_get_height(other) ||
      gdk_pixbuf_get_n_channels(one) != gdk_pixbuf_get_n_channels(other) ||
      gdk_pixbuf_get_has_alpha(one) != gdk_pixbuf_get_has_alpha(other)) {
    return false;
  }
  const auto row_bytes = static_cast<std::size_t>(gdk_pixbuf_get_width(one)) *
                         static_cast<std::size_t>(gdk_pixbuf_get_n_channels(one));
  for (int y = 0; y < height; ++y) {
    const guchar* a = gdk_pixbuf_read_pixels(one) + y * gdk_pixbuf_get_rowstride(one);
    const guchar* b = gdk_pixbuf_read_pixels(other) + y * gdk_pixbuf_get_rowstride(other);
    if (std::memcmp(a, b, row_bytes) != 0) return false;
  }
  return true;
}

// Starts the prefetch for the test and stops it at the end, whatever the test's outcome.
class PicturePrefetch : public testing::Test {
 protected:
  void SetUp() override { StartPicturePrefetch(kFormDefinitionFolder); }
  void TearDown() override { StopPicturePrefetch(); }
};

// One artwork file of the launcher that is decoded at run time: where it is kept, and how a
// form decodes it. (The banner is stored decoded: see PicturesStoredDecodedAreNotQueued.)
struct Artwork {
  const char* path;
  PictureKind kind;
  RefPtr<GdkPixbuf> (*decode_now)(const void*, std::size_t);
};

const Artwork kArtwork[] = {
    {"/artwork/glyph.bmp", PictureKind::Picture, DecodePictureNow},
    {"/artwork/icon.ico", PictureKind::Icon, DecodeIconNow},
};

}  // namespace

TEST_F(PicturePrefetch, HandsOutEachArtworkOnceForItsBytesAndKind) {
  for (const Artwork& artwork : kArtwork) {
    SCOPED_TRACE(artwork.path);
    const Resource resource = Lookup(artwork.path);
    const PictureKind other_kind =
        artwork.kind == PictureKind::Icon ? PictureKind::Picture : PictureKind::Icon;

    // The same bytes elsewhere, or asked for as the other kind: nothing decoded ahead.
    const std::vector<unsigned char> copy(static_cast<const unsigned char*>(resource.data),
                                          static_cast<const unsigned char*>(resource.data) +
                                              resource.size);
    EXPECT_FALSE(TakePrefetchedPicture(copy.data(), copy.size(), artwork.kind));
    EXPECT_FALSE(TakePrefetchedPicture(resource.data, resource.size, other_kind));

    auto taken = TakePrefetchedPicture(resource.data, resource.size, artwork.kind);
    ASSERT_TRUE(taken) << "not decoded ahead";
    ASSERT_TRUE(*taken);
    const RefPtr<GdkPixbuf> here = artwork.decode_now(resource.data, resource.size);
    EXPECT_TRUE(SamePicture(taken->get(), here.get()))
        << "decoded ahead, the picture differs from the one decoded here";

    EXPECT_FALSE(TakePrefetchedPicture(resource.data, resource.size, artwork.kind))
        << "handed out twice";
  }
}

TEST_F(PicturePrefetch, ErrorRaisedAheadReachesTheTakerWithItsMessage) {
  const Resource resource = Lookup("/test-artwork/not-a-picture");
  std::string here;
  try {
    DecodePictureNow(resource.data, resource.size);
  } catch (const Exception& error) {
    here = error.what();
  }
  ASSERT_FALSE(here.empty()) << "the bytes decode as a picture";

  try {
    TakePrefetchedPicture(resource.data, resource.size, PictureKind::Picture);
    ADD_FAILURE() << "no error from the picture decoded ahead";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()), here);
  }
}

TEST_F(PicturePrefetch, NothingIsHandedOutOnceStopped) {
  StopPicturePrefetch();
  const Resource glyph = Lookup("/artwork/glyph.bmp");
  EXPECT_FALSE(TakePrefetchedPicture(glyph.data, glyph.size, PictureKind::Picture));
  // The forms then decode the picture themselves.
  EXPECT_TRUE(LoadPicture(glyph.data, glyph.size));
}

// The banner is carried decoded (a GdkPixdata stream): the thread leaves it alone, so it costs
// the thread nothing, and the form wraps its pixels itself.
TEST_F(PicturePrefetch, PicturesStoredDecodedAreNotQueued) {
  const BytesPtr banner(
      g_resources_lookup_data("/artwork/banner.jpg", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  ASSERT_TRUE(banner);
  gsize size = 0;
  const void* data = g_bytes_get_data(banner.get(), &size);
  ASSERT_TRUE(StartsAsPixdata(data, size));
  // Asked for while the prefetch runs: its list is made by then, and the banner is not on it.
  EXPECT_FALSE(TakePrefetchedPicture(data, size, PictureKind::Picture));
  EXPECT_TRUE(LoadPicture(banner.get(), PictureKind::Picture));
  // The others are still there to be taken.
  const Resource glyph = Lookup("/artwork/glyph.bmp");
  EXPECT_TRUE(TakePrefetchedPicture(glyph.data, glyph.size, PictureKind::Picture));
}
