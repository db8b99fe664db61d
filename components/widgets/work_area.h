// The room that a new window has on the screen, as the desktop gives it.
#pragma once

#include <gtk/gtk.h>

#include "screen_fit.h"

// What a window opened over `parent` may take: the work area (_NET_WORKAREA) on `parent`'s
// monitor, or the whole monitor, less the frame the window manager draws (_NET_FRAME_EXTENTS);
// without a parent on the screen, the monitor under the pointer.
ScreenBox AreaForWindowOver(GtkWindow* parent);

// Keeps the unshown toplevel `window` within AreaForWindowOver(parent), whatever size the
// toolkit gives it; a size that fits is left as it is.
void KeepWithinWorkArea(GtkWindow* window, GtkWindow* parent);
