#include "users_files.h"

#include "exceptions.h"

namespace {

// Stands in for the recent manager's default handler of "changed": the list is neither
// written nor read again. There is nothing to do, so nothing can fail.
void KeepRecentList(GtkRecentManager* /*manager*/, gpointer /*unused*/) noexcept {}

// Once for the whole program: the override applies to every recent manager, and may be made
// only once.
void KeepRecentListUnwritten() {
  static bool overridden = false;
  if (overridden) return;
  overridden = true;
  // The class must exist for its signal to be found (it stays, as a built-in class does).
  g_type_class_ref(GTK_TYPE_RECENT_MANAGER);
  g_signal_override_class_handler("changed", GTK_TYPE_RECENT_MANAGER, G_CALLBACK(KeepRecentList));
}

// Blocks, on this dialog only, the handlers that the chooser's own parts (the file chooser
// widgets inside the dialog) connected to its "unmap": the one that saves the chooser's
// settings. That handler also cancels the chooser's background work (icons, bookmarks being
// read), which destroying the chooser cancels too, and makes a chooser shown again start from
// its first folder; such a chooser goes on where it was instead.
void BlockSettingsSave(GtkWidget* widget, gpointer dialog) noexcept {
  Guarded([&] {
    if (GTK_IS_FILE_CHOOSER(widget) && widget != dialog) {
      g_signal_handlers_block_matched(
          dialog, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
          g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, nullptr, nullptr, widget);
    }
    // Internal children too: the chooser's parts are not the dialog's public children.
    if (GTK_IS_CONTAINER(widget))
      gtk_container_forall(GTK_CONTAINER(widget), BlockSettingsSave, dialog);
  });
}

}  // namespace

void LeaveUsersFilesAsFound(GtkWidget* chooser_dialog) {
  KeepRecentListUnwritten();
  BlockSettingsSave(chooser_dialog, chooser_dialog);
}
