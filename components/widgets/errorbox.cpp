/*
 * Shows a modal error box with OK and Abort buttons and maps the response to ErrorBoxChoice.
 */
#include "errorbox.h"

#include <gtk/gtk.h>

#include "error_box_text.h"
#include "modal_run.h"

namespace {

// Positive, so it cannot clash with GTK's negative stock response ids; every other response,
// including closing the window, maps to Ok.
constexpr gint kAbortResponse = 1;
constexpr const char* kAbortCaption = "Abort";

}  // namespace

ErrorBoxChoice ShowErrorBox(const std::string& title, const std::string& message) {
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_NONE, "%s", ErrorBoxText(message).c_str());
  // Buttons are added in this order, so OK comes before Abort in the dialog's action area.
  gtk_dialog_add_button(GTK_DIALOG(box), GTK_STOCK_OK, GTK_RESPONSE_OK);
  gtk_dialog_add_button(GTK_DIALOG(box), kAbortCaption, kAbortResponse);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  const gint response = RunModal(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return response == kAbortResponse ? ErrorBoxChoice::Abort : ErrorBoxChoice::Ok;
}
