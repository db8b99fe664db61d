#include "modal_run.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "unmeant_input.h"

namespace {

// The dialogs RunModal is running, the innermost last.
std::vector<GtkDialog*> running_dialogs;

// A window that takes only the input meant for it, and its decisions.
struct GuardedWindow {
  GtkWidget* window;
  UnmeantInputFilter filter;
};

// The guarded windows on the screen, the latest last. They are modal: every key and click the
// program receives while one is up goes to the latest (the toolkit hands it to the window that
// holds the grab), so that one decides.
std::vector<std::unique_ptr<GuardedWindow>> guarded_windows;

GuardedWindow* GuardOf(const GtkWidget* window) {
  for (auto& guarded : guarded_windows) {
    if (guarded->window == window) return guarded.get();
  }
  return nullptr;
}

// The keys that are down on the keyboard now.
UnmeantInputFilter::KeySet KeysDown(GdkWindow* window) {
  char keymap[32] = {};
  XQueryKeymap(GDK_WINDOW_XDISPLAY(window), keymap);
  UnmeantInputFilter::KeySet down;
  for (std::size_t code = 0; code < down.size(); ++code) {
    if (keymap[code / 8] & (1 << (code % 8))) down.set(code);
  }
  return down;
}

// Whether a key answers the window: Return and Enter always; Space everywhere but in a text
// entry, where it is typed (on a button it clicks, in a list it activates the row).
bool Activates(GtkWidget* window, guint keyval) {
  switch (keyval) {
    case GDK_Return:
    case GDK_KP_Enter:
    case GDK_ISO_Enter:
      return true;
    case GDK_space:
    case GDK_KP_Space: {
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
      return !(focus && GTK_IS_EDITABLE(focus));
    }
    default:
      return false;
  }
}

// Whether the event reaches the toolkit.
bool Takes(GuardedWindow& guarded, const GdkEvent& event) {
  UnmeantInputFilter& filter = guarded.filter;
  switch (event.type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE: {
      const GdkEventKey& key = event.key;
      const KeyInput input{key.hardware_keycode, key.time, Activates(guarded.window, key.keyval),
                           key.is_modifier != 0};
      return event.type == GDK_KEY_PRESS ? filter.TakesKeyPress(input)
                                         : filter.TakesKeyRelease(input);
    }
    case GDK_BUTTON_PRESS:
      return filter.TakesButtonPress(event.button.time, event.button.button, 1);
    case GDK_2BUTTON_PRESS:
      return filter.TakesButtonPress(event.button.time, event.button.button, 2);
    case GDK_3BUTTON_PRESS:
      return filter.TakesButtonPress(event.button.time, event.button.button, 3);
    case GDK_BUTTON_RELEASE:
      return filter.TakesButtonRelease(event.button.time, event.button.button);
    default:
      return true;
  }
}

// The program's event handler once a window is guarded: every event goes through the latest
// guarded window's decisions before the toolkit sees it.
void FilterEvent(GdkEvent* event, gpointer) noexcept {
  if (!guarded_windows.empty() && !Takes(*guarded_windows.back(), *event)) return;
  gtk_main_do_event(event);
}

// After the window's first expose has been painted: the moment it could first be seen.
gboolean FirstDrawn(GtkWidget* window, GdkEventExpose*, gpointer) noexcept {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(FirstDrawn), nullptr);
  if (GuardedWindow* guarded = GuardOf(window)) {
    // The server's clock, as the keys and clicks are stamped with it; asked for now, so that
    // a paint delayed on a busy machine delays the end of the protection with it.
    guarded->filter.Drawn(gdk_x11_get_server_time(window->window));
  }
  return FALSE;
}

// The window is gone from the screen: it takes no more decisions.
void Unguard(GtkWidget* window, gpointer) noexcept {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(FirstDrawn), nullptr);
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(Unguard), nullptr);
  std::erase_if(guarded_windows, [&](const auto& guarded) { return guarded->window == window; });
}

}  // namespace

void IgnoreKeysTypedAhead(GtkWidget* window) {
  gtk_widget_realize(window);
  const UnmeantInputFilter::KeySet down = KeysDown(window->window);
  // A round trip to the X server, before the window is shown: every key pressed until now is
  // stamped with an earlier time, whether or not it has reached us yet; every key pressed once
  // the window can be seen, with a later one. (The moment the window is mapped cannot serve:
  // X tells it without a time, and asking for the time when the map is seen would also drop
  // keys pressed after it on a slow machine.) The keys down are asked for first: one pressed
  // in between is stamped after the time and held back as pressed too early, if it answers.
  const guint32 shown = gdk_x11_get_server_time(window->window);
  static bool handler_installed = false;
  guarded_windows.push_back(
      std::make_unique<GuardedWindow>(GuardedWindow{window, UnmeantInputFilter(shown, down)}));
  if (!handler_installed) {
    gdk_event_handler_set(FilterEvent, nullptr, nullptr);
    handler_installed = true;
  }
  g_signal_connect_after(window, "expose-event", G_CALLBACK(FirstDrawn), nullptr);
  g_signal_connect(window, "unmap", G_CALLBACK(Unguard), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(Unguard), nullptr);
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
