// Pictures copied to the X server once, so that drawing them again sends no pixels.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include "refptr.h"

// A new pixmap on the colormap's screen, of its visual's depth, holding the picture's colours
// (an alpha channel is left out, as the toolkit's own conversion for icons does; so are the
// bits of a pixel that no colour channel uses set, as there). The rows go to the server in
// plain PutImage requests, a band at a time, so neither a shared-memory segment nor a copy of
// the whole picture is kept. Null, and nothing sent, unless the visual is true colour with 8
// bits per channel, the server keeps pixmaps of its depth in 32 bits per pixel and the picture
// is 8-bit RGB or RGBA: the caller then draws from the picture itself. The caller owns the
// pixmap.
RefPtr<GdkPixmap> NewPixmapOfPicture(GdkColormap* colormap, const GdkPixbuf* picture);
