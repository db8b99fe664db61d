#pragma once

#include <gtk/gtk.h>

// The program keeps no state of its own, and its file chooser must leave none of the toolkit's
// in the user's home either: the user's other GTK+ 2 programs read the same files.
//
// - The chooser writes its settings (~/.config/gtk-2.0/gtkfilechooser.ini: geometry, sort
//   order, "LocationMode=filename-entry" once a path was typed, ...) from a handler of its own
//   on its dialog's "unmap", each time the dialog is hidden or destroyed. No property turns that
//   off; the handler is blocked here, so the file is never written. The chooser still reads the
//   file each time it is shown, so the user's own settings (hidden files shown, the location
//   entry open) apply as before.
// - The chooser adds every accepted file to the recently used list
//   (~/.local/share/recently-used.xbel), and the toolkit's recent manager writes the list
//   250 ms later if the program still runs (it does while a message is up). No setting keeps
//   the list as it is: "gtk-recent-files-max-age" 0 writes it empty, -1 writes it with the new
//   entry; the manager is the toolkit's one shared object and cannot be told another file. Its
//   default "changed" handler, which writes the list (and reads it again after another program
//   changed it), is overridden with one that does neither, so the file is never written and
//   this program's view of the list stays as it was read. (The toolkit also writes the list
//   when gtk_main returns at the outermost level; this library runs GLib's loop instead.)
//
// Call with each new file chooser dialog before it is shown.
void LeaveUsersFilesAsFound(GtkWidget* chooser_dialog);
