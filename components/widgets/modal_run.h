// Running a modal dialog of the toolkit until it is answered.
#pragma once

#include <gtk/gtk.h>

// Makes the modal `window` (not yet shown) take, for as long as it is on the screen, only input
// that a person meant for it (see unmeant_input.h), from the moment the toolkit realizes it as
// it shows it (at once if it is realized already; it is not realized here): keys pressed before
// it was about to be shown are dropped, a key already down then is ignored until it is released
// (its auto-repeats included), and activation keys (Return, Enter, Space but in a text entry)
// and mouse clicks reach it only once its first complete paint made while the X server shows
// it (not one made before a window manager has mapped it) is kInputProtectionMs old, or once
// the user has typed into it; a window that a window manager takes off the screen and shows
// again is protected so again. Typing and moving in it are taken at
// once; a double click is judged by its second press; an activation or click dropped for coming
// too early sounds the toolkit's error bell. Every decision uses the X server's clock, by which
// keys and clicks are stamped: when the window was about to be shown, when its first paint was
// complete, when the key or click was made; the server is waited on for its time at most two
// seconds, and an answer that comes later is taken when it comes (nothing is judged against a
// guess meanwhile). When the window goes, the keys still down are held back from the window
// that takes the input next until they are released. The window is no longer guarded once it
// is hidden. The window also tells a screen reader when it becomes active (AnnounceWhenActive).
void ProtectFromUnmeantInput(GtkWidget* window);

// Makes the toolkit's accessibility tell assistive technology, such as a screen reader, that
// `window` has become the active one each time it takes the focus, before it tells which widget
// in it has the focus: the screen reader then presents the window first, its title, and for a
// message box its text. The toolkit does so itself, but not for a program's first window, shown
// before its accessibility follows windows; where it does, the screen reader hears the same
// window activated twice and presents it once. Called before the window is first shown.
void AnnounceWhenActive(GtkWidget* window);

// Shows `dialog` modally and runs the event loop until it gives a response, which is returned
// (as gtk_dialog_run does). The dialog takes only the input meant for it, as with
// ProtectFromUnmeantInput: keys typed ahead at the window below, a Return held down or tapped
// twice, are no answer to a question the user has not seen yet. The dialog is not destroyed.
gint RunModal(GtkDialog* dialog);

// Makes every dialog that RunModal is running answer GTK_RESPONSE_NONE, as when it is declined;
// each RunModal returns once the event under way has been handled.
void EndModalDialogs();
