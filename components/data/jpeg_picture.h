// JPEG pictures (baseline or progressive) decoded with libjpeg.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

#include "gobject_ptr.h"

// Decodes a JFIF file held in memory into an opaque RGB pixbuf of the picture's own size.
// Progressive files are read in buffered-image (multi-scan) mode. Throws Exception when the
// data is not a JPEG it can decode.
GObjectPtr<GdkPixbuf> DecodeJpeg(const void* data, std::size_t size);
