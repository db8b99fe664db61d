#include "modal_run.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "exceptions.h"

namespace {

// The dialogs RunModal is running, the innermost last.
std::vector<GtkDialog*> running_dialogs;

// When the running dialog came onto the screen, in X server time.
struct ShownAt {
  bool known = false;  // false until the dialog is mapped: every key so far is typed ahead
  guint32 time = 0;
};

// Whether X server time `a` lies before `b`; the 32-bit millisecond clock wraps around.
bool TimeBefore(guint32 a, guint32 b) {
  return static_cast<std::int32_t>(a - b) < 0;
}

void FreeShownAt(gpointer shown) noexcept { delete static_cast<ShownAt*>(shown); }

gboolean NoteShown(GtkWidget* dialog, GdkEvent*, gpointer shown) noexcept {
  Guarded([&] {
    auto* at = static_cast<ShownAt*>(shown);
    // A round trip to the X server: every key pressed before this moment is already stamped
    // with an earlier time, whether or not it has reached us yet.
    at->time = gdk_x11_get_server_time(dialog->window);
    at->known = true;
  });
  return FALSE;
}

gboolean DropTypedAhead(GtkWidget*, GdkEventKey* event, gpointer shown) noexcept {
  const auto* at = static_cast<const ShownAt*>(shown);
  // Events made up by the toolkit itself carry no time (GDK_CURRENT_TIME): they are kept.
  const bool ahead =
      event->time != GDK_CURRENT_TIME && (!at->known || TimeBefore(event->time, at->time));
  return ahead ? TRUE : FALSE;  // TRUE: nobody else sees the key
}

}  // namespace

void IgnoreKeysTypedAhead(GtkWidget* window) {
  auto* shown = new ShownAt;
  g_object_set_data_full(G_OBJECT(window), "tulmar-shown-at", shown, FreeShownAt);
  g_signal_connect(window, "map-event", G_CALLBACK(NoteShown), shown);
  g_signal_connect(window, "key-press-event", G_CALLBACK(DropTypedAhead), shown);
  g_signal_connect(window, "key-release-event", G_CALLBACK(DropTypedAhead), shown);
}

gint RunModal(GtkDialog* dialog) {
  IgnoreKeysTypedAhead(GTK_WIDGET(dialog));
  running_dialogs.push_back(dialog);
  const gint response = gtk_dialog_run(dialog);
  std::erase(running_dialogs, dialog);
  return response;
}

void EndModalDialogs() {
  // A copy: answering a dialog may end its RunModal only later, but never adds one.
  const std::vector<GtkDialog*> dialogs = running_dialogs;
  for (GtkDialog* dialog : dialogs) gtk_dialog_response(dialog, GTK_RESPONSE_NONE);
}
