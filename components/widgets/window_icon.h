// The icon a top-level window hands to the window manager.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

// Gives the realized top-level `window` the icon `icon`: _NET_WM_ICON holds the image once
// (one copy serves every size a window manager needs, which scales it itself), and the
// old-style icon of WM_HINTS is the image as a pixmap with a mask of its pixels at least half
// opaque, as the toolkit makes them. The toolkit's own icon list of the window is left empty:
// it would convert the image once more and build the pixmap through its slower general path.
// The window keeps a reference to `icon` for InheritWindowIcon.
void SetWindowIcon(GtkWidget* window, GdkPixbuf* icon);

// Gives `dialog` (realizing it) the icon that SetWindowIcon gave `parent`, so that the window
// manager shows a dialog with the icon of the window it belongs to. Nothing happens when
// `parent` is null or has no such icon.
void InheritWindowIcon(GtkWidget* dialog, GtkWindow* parent);
