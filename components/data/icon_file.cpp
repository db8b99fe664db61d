// The window icon: the container's directory is read by ReadIconDirectory, the PNG inside it
// is decoded by GdkPixbuf (whose own icon loader does not take PNG images).
#include "icon_file.h"

#include <cstdint>
#include <string>
#include <utility>

#include "exceptions.h"
#include "icon_directory.h"
#include "picture_file.h"

namespace {

// The prefix of every message of an icon container that cannot be read.
constexpr const char* kFailure = "Icon file cannot be decoded: ";

// The one PNG image of the container; a fault of the directory is reported as the icon's.
IconPng FindPng(const void* data, std::size_t size) {
  if (!data && size != 0) throw Exception(std::string(kFailure) + "no data");
  try {
    return ReadIconDirectory({static_cast<const unsigned char*>(data), size});
  } catch (const Exception& fault) {
    throw Exception(kFailure + std::string(fault.what()));
  }
}

}  // namespace

RefPtr<GdkPixbuf> DecodeIcon(const void* data, std::size_t size) {
  const IconPng png = FindPng(data, size);
  RefPtr<GdkPixbuf> pixbuf = DecodePicture(png.bytes.data(), png.bytes.size());
  if (static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get())) != png.width ||
      static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf.get())) != png.height) {
    throw Exception(std::string(kFailure) + "decoded size disagrees with the directory");
  }
  return IconPicture(std::move(pixbuf));
}

RefPtr<GdkPixbuf> IconPicture(RefPtr<GdkPixbuf> picture) {
  if (gdk_pixbuf_get_bits_per_sample(picture.get()) != 8) {
    throw Exception(std::string(kFailure) + "not 8 bits per channel");
  }
  if (!gdk_pixbuf_get_has_alpha(picture.get())) {
    // An opaque PNG (colour type 2) still makes a valid icon: give it a solid alpha channel.
    picture = take_ref(gdk_pixbuf_add_alpha(picture.get(), FALSE, 0, 0, 0));
    if (!picture) throw Exception(std::string(kFailure) + "out of memory");
  }
  return picture;
}
