/*
 * Shows a plain information box through RunModal, after turning every line-break form in the text
 * into LF.
 */
#include "showmessage.h"

#include <gtk/gtk.h>

#include "modal_run.h"

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    out += '\n';
    // A break absorbs only the other character, so "a\r\n\r\nb" gives "a\n\nb", while "a\n\nb"
    // keeps both breaks because LF LF is no pair.
    const char partner = c == '\r' ? '\n' : '\r';
    if (i + 1 < text.size() && text[i + 1] == partner) ++i;  // a CR LF or LF CR pair
  }
  return out;
}

void ShowMessage(const std::string& text) {
  // Passing the text through "%s" shows any percent signs in it literally.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_OK, "%s", NormalizeLineBreaks(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), "");
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  RunModal(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}
