// Icon containers (.ico) whose images are stored as PNG.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

#include "refptr.h"

// Decodes an icon container holding exactly one image stored as PNG into an RGBA pixbuf.
// The PNG goes through GdkPixbuf's own loader (DecodePicture). Throws Exception on anything
// else (no image, several images, a non-PNG image, truncated data, sizes that disagree).
RefPtr<GdkPixbuf> DecodeIcon(const void* data, std::size_t size);

// `picture` as a window icon: 8 bits per channel, with alpha; an opaque picture gets a solid
// alpha channel. Throws Exception for any other depth.
RefPtr<GdkPixbuf> IconPicture(RefPtr<GdkPixbuf> picture);
