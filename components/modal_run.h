// Running a modal dialog of the toolkit until it is answered.
#pragma once

#include <gtk/gtk.h>

// Shows `dialog` modally and runs the event loop until it gives a response, which is returned
// (as gtk_dialog_run does). Key presses and releases made before the dialog was mapped are
// dropped: keys typed ahead at the window below (a Return held down or pressed twice) are no
// answer to a question the user has not seen yet. The dialog is not destroyed.
gint RunModal(GtkDialog* dialog);
