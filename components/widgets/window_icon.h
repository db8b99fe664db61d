// The icon a top-level window hands to the window manager.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

// Gives the realized top-level `window` the icon: _NET_WM_ICON holds the one image (window
// managers scale it), WM_HINTS a pixmap and a mask of its pixels at least half opaque, as the
// toolkit makes them. Not through the toolkit's icon list, which converts the image again.
// The window keeps references to `icon`, the pixmap and the mask for InheritWindowIcon.
void SetWindowIcon(GtkWidget* window, GdkPixbuf* icon);

// Gives `dialog` the icon SetWindowIcon gave `parent`, if any, so that a dialog shows the icon
// of the window it belongs to: at once when `dialog` is realized, else as the toolkit realizes
// it (when it shows it), for every realization. The dialog is not realized here. Its WM_HINTS
// names the parent's pixmap and mask, which are not made again.
void InheritWindowIcon(GtkWidget* dialog, GtkWindow* parent);
