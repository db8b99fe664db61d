// Icon containers (.ico) whose images are stored as PNG.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

#include "refptr.h"

// Decodes an icon container holding exactly one image stored as PNG into an RGBA pixbuf.
// The PNG goes through GdkPixbuf's own loader. Throws Exception on anything else
// (no image, several images, a non-PNG image, truncated data, sizes that disagree).
// Takes the result decoded ahead for these bytes when there is one (see picture_prefetch.h).
RefPtr<GdkPixbuf> DecodeIcon(const void* data, std::size_t size);

// The same, always decoded here and now: for the prefetch thread itself.
RefPtr<GdkPixbuf> DecodeIconNow(const void* data, std::size_t size);
