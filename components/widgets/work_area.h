// The room that a new window has on the screen, as the desktop gives it.
#pragma once

#include <gtk/gtk.h>

#include "screen_fit.h"

// The area that the contents of a window opened over `parent` may take: the work area that
// the window manager announces (_NET_WORKAREA of the current desktop) on the monitor that
// `parent` is on, or that whole monitor without one, less the frame that the window manager
// draws around `parent` (_NET_FRAME_EXTENTS), which a new window gets as well. Without a
// parent on the screen, the monitor under the pointer.
ScreenBox AreaForWindowOver(GtkWindow* parent);

// Keeps `window` (a toplevel not yet shown) no larger than the area for a window over `parent`
// whatever size the toolkit gives it; a size that fits is left as the toolkit chose it.
void KeepWithinWorkArea(GtkWindow* window, GtkWindow* parent);
