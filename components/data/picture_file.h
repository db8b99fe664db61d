// Pictures decoded by GdkPixbuf's own loaders (JPEG, bitmap, PNG), or already decoded when the
// program was built and stored as a GdkPixdata stream (the launcher's three pictures).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

#include "refptr.h"

// Decodes a JPEG (opaque RGB), Windows bitmap (a 32-bit one with an alpha mask as straight RGBA)
// or PNG held in memory. Throws Exception, with the loader's message where there is one, for
// other formats, files cut short, damage the loader notices (not all: a corrupt JPEG scan
// decodes with wrong blocks) and pictures over 64 megapixels.
// A GdkPixdata stream (8-bit RGB or RGBA, unencoded rows) needs no decoding: its pixels are
// copied, as these bytes may not outlive the picture. One whose header disagrees with its
// length, or that is run-length encoded, is refused with an Exception.
RefPtr<GdkPixbuf> DecodePicture(const void* data, std::size_t size);

// Whether `data` starts as a GdkPixdata stream: a picture with nothing left to decode.
bool StartsAsPixdata(const void* data, std::size_t size);

// The picture of the GdkPixdata stream `data`, checked as DecodePicture checks one, without a
// copy: the picture shows the pixels where they lie and holds a reference to `data` for as long
// as it lives. It is read-only: GdkPixbuf copies the pixels first for anyone who asks for
// writable ones (a resource compiled into the program is read-only memory).
RefPtr<GdkPixbuf> WrapPixdata(GBytes* data);
