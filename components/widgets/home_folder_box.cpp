#include "home_folder_box.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstring>

#include "glib_glue.h"

namespace {

bool HomeFolderIsMissing() {
  struct stat info {};
  return stat(g_get_home_dir(), &info) != 0 || !S_ISDIR(info.st_mode);
}

// The box, told by its text in the toolkit's own translation, over a file chooser, while the
// home folder is missing.
bool IsMissingHomeFolderBox(GtkWidget* widget) {
  if (!GTK_IS_MESSAGE_DIALOG(widget)) return false;
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(widget));
  if (!parent || !GTK_IS_FILE_CHOOSER(parent)) return false;
  gchar* text = nullptr;
  g_object_get(widget, "text", &text, nullptr);
  const StringPtr owned(text);
  return text &&
         std::strcmp(text, g_dgettext("gtk20", "Could not retrieve information about the file")) ==
             0 &&
         HomeFolderIsMissing();
}

void AnswerAtOnce(GtkWidget* box, gpointer) noexcept {
  g_signal_handlers_disconnect_by_func(box, reinterpret_cast<gpointer>(AnswerAtOnce), nullptr);
  gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
}

gboolean OnRealize(GSignalInvocationHint*, guint, const GValue* values, gpointer) noexcept {
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  if (IsMissingHomeFolderBox(widget)) {
    // Out of the window manager's hands and off the screen until its run begins; the first of
    // its own events lets it be answered.
    gdk_window_set_override_redirect(widget->window, TRUE);
    gdk_window_move(widget->window, -32000, -32000);
    g_signal_connect(widget, "event", G_CALLBACK(AnswerAtOnce), nullptr);
  }
  return TRUE;  // stays installed
}

}  // namespace

void AnswerMissingHomeFolderBoxes() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, OnRealize, nullptr,
                             nullptr);
}
