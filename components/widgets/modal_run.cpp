#include "modal_run.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdint>
#include <vector>


namespace {

// The dialogs RunModal is running, the innermost last.
std::vector<GtkDialog*> running_dialogs;

// Object data on a window: the X server time just before it was shown.
constexpr const char* kShownAtKey = "tulmar-shown-at";

// Whether X server time `a` lies before `b`; the 32-bit millisecond clock wraps around.
bool TimeBefore(guint32 a, guint32 b) {
  return static_cast<std::int32_t>(a - b) < 0;
}

gboolean DropTypedAhead(GtkWidget* window, GdkEventKey* event, gpointer) noexcept {
  const auto shown =
      static_cast<guint32>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(window), kShownAtKey)));
  // Events made up by the toolkit itself carry no time (GDK_CURRENT_TIME): they are kept.
  const bool ahead = event->time != GDK_CURRENT_TIME && TimeBefore(event->time, shown);
  return ahead ? TRUE : FALSE;  // TRUE: nobody else sees the key
}

}  // namespace

void IgnoreKeysTypedAhead(GtkWidget* window) {
  gtk_widget_realize(window);
  // A round trip to the X server, before the window is shown: every key pressed until now is
  // stamped with an earlier time, whether or not it has reached us yet; every key pressed once
  // the window can be seen, with a later one. (The moment the window is mapped cannot serve:
  // X tells it without a time, and asking for the time when the map is seen would also drop
  // keys pressed after it on a slow machine.)
  const guint32 shown = gdk_x11_get_server_time(window->window);
  g_object_set_data(G_OBJECT(window), kShownAtKey, GUINT_TO_POINTER(shown));
  g_signal_connect(window, "key-press-event", G_CALLBACK(DropTypedAhead), nullptr);
  g_signal_connect(window, "key-release-event", G_CALLBACK(DropTypedAhead), nullptr);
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
