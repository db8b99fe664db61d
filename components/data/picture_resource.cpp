/*
 * Sends a resource's bytes to WrapPixdata when they are prebuilt pixels, and otherwise to
 * DecodeIcon or DecodePicture according to the kind.
 */
#include "picture_resource.h"

#include <utility>

#include "icon_file.h"
#include "picture_file.h"

RefPtr<GdkPixbuf> LoadPicture(GBytes* data, PictureKind kind) {
  gsize size = 0;
  const void* bytes = g_bytes_get_data(data, &size);
  if (StartsAsPixdata(bytes, size)) {
    RefPtr<GdkPixbuf> picture = WrapPixdata(data);
    // A pixdata stream never goes through DecodeIcon, so here IconPicture alone gives an opaque
    // icon its alpha channel.
    if (kind == PictureKind::Icon) return IconPicture(std::move(picture));
    return picture;
  }
  return kind == PictureKind::Icon ? DecodeIcon(bytes, size) : DecodePicture(bytes, size);
}
