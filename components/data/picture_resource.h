// The one way from a picture that a window definition names to a picture of the toolkit.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "refptr.h"

// How a picture is taken: as it is, or as a window icon (an icon container, RGBA).
enum class PictureKind { Picture, Icon };

// The picture held in `data` (the bytes of a resource that a window definition names), as
// `kind`. A GdkPixdata stream, decoded when the program was built, is not copied: the picture
// shows its pixels where they lie (WrapPixdata). Anything else is decoded here: DecodePicture,
// or DecodeIcon for an icon. Throws Exception when it cannot be read.
RefPtr<GdkPixbuf> LoadPicture(GBytes* data, PictureKind kind);
