#include "modal_run.h"

#include <gdk/gdkx.h>

#include <cstdint>

#include "exceptions.h"

namespace {

// When the running dialog came onto the screen, in X server time.
struct ShownAt {
  bool known = false;  // false until the dialog is mapped: every key so far is typed ahead
  guint32 time = 0;
};

// Whether X server time `a` lies before `b`; the 32-bit millisecond clock wraps around.
bool TimeBefore(guint32 a, guint32 b) {
  return static_cast<std::int32_t>(a - b) < 0;
}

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

gint RunModal(GtkDialog* dialog) {
  GtkWidget* widget = GTK_WIDGET(dialog);
  ShownAt shown;
  const gulong handlers[] = {
      g_signal_connect(widget, "map-event", G_CALLBACK(NoteShown), &shown),
      g_signal_connect(widget, "key-press-event", G_CALLBACK(DropTypedAhead), &shown),
      g_signal_connect(widget, "key-release-event", G_CALLBACK(DropTypedAhead), &shown),
  };
  const gint response = gtk_dialog_run(dialog);
  for (gulong handler : handlers)
    if (g_signal_handler_is_connected(widget, handler)) g_signal_handler_disconnect(widget, handler);
  return response;
}
