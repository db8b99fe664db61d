// Pictures decoded by GdkPixbuf's own loaders: the banner (JPEG), the button glyph (32-bit
// Windows bitmap) and the PNG inside the window icon's container.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

#include "refptr.h"

// Decodes a JPEG, Windows bitmap or PNG file held in memory, recognised by its first bytes, with
// GdkPixbuf's loader for that format. A JPEG gives an opaque RGB pixbuf; a 32-bit bitmap whose
// masks include alpha (BI_BITFIELDS) gives RGBA with the alpha straight, exactly as stored.
// Throws Exception, with the loader's own message where it gave one, for any other format, a
// file cut short, damage the loader notices (it lets some pass: a JPEG with corrupt entropy-coded
// data comes out with wrong blocks) and pictures of more than 64 megapixels.
// Takes the result decoded ahead for these bytes when there is one (see picture_prefetch.h).
RefPtr<GdkPixbuf> LoadPicture(const void* data, std::size_t size);

// The same, always decoded here and now: for the prefetch thread itself.
RefPtr<GdkPixbuf> DecodePictureNow(const void* data, std::size_t size);

// How a picture is decoded: by LoadPicture, or as a window icon by DecodeIcon.
enum class PictureKind { Picture, Icon };

// The picture held in `data` (a resource that a window definition names), decoded as `kind`.
RefPtr<GdkPixbuf> LoadPicture(GBytes* data, PictureKind kind);
