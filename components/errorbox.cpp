/*
 * Builds and runs the modal box for an error that no handler caught, and reports whether the user
 * chose to ignore the error or to abort. ShowErrorBox formats the text with ErrorBoxText, adds OK
 * and Abort to a buttonless error dialog, waits for it through RunModal, and then destroys it.
 */
#include "errorbox.h"

#include <gtk/gtk.h>

#include "modal_run.h"

namespace {

// The response of the Abort button.
constexpr gint kAbortResponse = 1;
// The caption of the Abort button.
constexpr const char* kAbortCaption = "Abort";
// What the box says about its two buttons.
constexpr const char* kButtonsHelp =
    "Press OK to ignore and risk data corruption.\nPress Abort to kill the program.";

}  // namespace

std::string ErrorBoxText(const std::string& message) {
  std::string text = message;
  // "Disk full" becomes "Disk full.", "Done." is left as it is, and an empty message stays empty.
  if (!text.empty() && text.back() != '.') text += '.';
  return text + "\n\n" + kButtonsHelp;
}

ErrorBoxChoice ShowErrorBox(const std::string& title, const std::string& message) {
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_NONE, "%s", ErrorBoxText(message).c_str());
  gtk_dialog_add_button(GTK_DIALOG(box), GTK_STOCK_OK, GTK_RESPONSE_OK);
  gtk_dialog_add_button(GTK_DIALOG(box), kAbortCaption, kAbortResponse);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  const gint response = RunModal(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  // Every response other than Abort counts as Ok.
  return response == kAbortResponse ? ErrorBoxChoice::Abort : ErrorBoxChoice::Ok;
}
