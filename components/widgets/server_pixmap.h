// Pictures copied to the X server once, so that drawing them again sends no pixels.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include "refptr.h"

// A new pixmap of the picture's colours for the colormap (alpha left out and unused pixel bits
// set, as the toolkit's icon conversion does), sent in PutImage bands so that no shared memory
// or whole copy is kept. Null, with nothing sent, unless the visual is true colour with 8-bit
// channels in 32-bit pixels and the picture is 8-bit RGB(A).
RefPtr<GdkPixmap> NewPixmapOfPicture(GdkColormap* colormap, const GdkPixbuf* picture);
