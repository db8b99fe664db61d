// Pictures decoded by GdkPixbuf's own loaders: the banner, the button glyph, the icon's PNG.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

#include "refptr.h"

// Decodes a JPEG (opaque RGB), Windows bitmap (a 32-bit one with an alpha mask as straight RGBA)
// or PNG held in memory. Throws Exception, with the loader's message where there is one, for
// other formats, files cut short, damage the loader notices (not all: a corrupt JPEG scan
// decodes with wrong blocks) and pictures over 64 megapixels.
// Takes the result decoded ahead for these bytes when there is one (see picture_prefetch.h).
RefPtr<GdkPixbuf> LoadPicture(const void* data, std::size_t size);

// The same, always decoded here and now: for the prefetch thread itself.
RefPtr<GdkPixbuf> DecodePictureNow(const void* data, std::size_t size);

// How a picture is decoded: by LoadPicture, or as a window icon by DecodeIcon.
enum class PictureKind { Picture, Icon };

// The picture held in `data` (a resource that a window definition names), decoded as `kind`.
RefPtr<GdkPixbuf> LoadPicture(GBytes* data, PictureKind kind);
