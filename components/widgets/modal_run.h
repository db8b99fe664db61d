// Running a modal dialog of the toolkit until it is answered.
#pragma once

#include <gtk/gtk.h>

// Makes `window` (not yet shown; it is realized here) drop, for as long as it lives, the key
// presses and releases that were made before it was about to be shown.
void IgnoreKeysTypedAhead(GtkWidget* window);

// Shows `dialog` modally and runs the event loop until it gives a response, which is returned
// (as gtk_dialog_run does). Key presses and releases made before the dialog was shown are
// dropped: keys typed ahead at the window below (a Return held down or pressed twice) are no
// answer to a question the user has not seen yet. The dialog is not destroyed.
gint RunModal(GtkDialog* dialog);

// Makes every dialog that RunModal is running answer GTK_RESPONSE_NONE, as when it is declined;
// each RunModal returns once the event under way has been handled.
void EndModalDialogs();
