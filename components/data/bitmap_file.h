// Uncompressed 32-bit Windows bitmaps with an alpha channel.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

#include "gobject_ptr.h"

// Decodes a .bmp held in memory (32 bits per pixel, BI_RGB or BI_BITFIELDS, rows bottom-up
// or top-down) into an RGBA pixbuf whose alpha is straight, exactly as stored.
// Throws Exception for anything else or for truncated data.
GObjectPtr<GdkPixbuf> DecodeBitmap(const void* data, std::size_t size);
