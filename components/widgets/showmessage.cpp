/*
 * Shows text in a modal box with one OK button and no owner, waits in RunModal until it is
 * answered, then destroys it; ShowMessage and ShowError differ only in the icon.
 */
#include "showmessage.h"

#include <gtk/gtk.h>

#include "line_breaks.h"
#include "modal_run.h"

namespace {

void ShowMessageBox(const std::string& text, GtkMessageType type) {
  // Passing the text through "%s" keeps any percent signs in it literal instead of read as format
  // directives.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                          NormalizeLineBreaks(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), "");
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  RunModal(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace

void ShowMessage(const std::string& text) { ShowMessageBox(text, GTK_MESSAGE_INFO); }

void ShowError(const std::string& text) { ShowMessageBox(text, GTK_MESSAGE_ERROR); }
