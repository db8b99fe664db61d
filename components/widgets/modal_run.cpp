#include "modal_run.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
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

// Longest wait for the X server to tell its time. It answers within milliseconds; a server that
// does not answer in two seconds (a connection gone astray) must not hang the program.
constexpr std::chrono::milliseconds kServerTimeWait{2000};

// The last time the X server told, and when it came by our own clock.
struct ServerTimeReading {
  // cppcheck-suppress unusedStructMember ; read through the optional below
  guint32 server;
  std::chrono::steady_clock::time_point local;
};
std::optional<ServerTimeReading> last_server_time;

// A property of a window, whose change the server reports.
struct WindowProperty {
  Window window;
  Atom property;
};

Bool IsChangeOf(Display*, XEvent* event, XPointer wanted) noexcept {
  const auto* property = reinterpret_cast<const WindowProperty*>(wanted);
  return event->type == PropertyNotify && event->xproperty.window == property->window &&
         event->xproperty.atom == property->property;
}

// The server's time now, guessed: the last time it told plus the time passed since by our own
// clock (both count milliseconds); before it has told any, the time of the latest input the
// toolkit received from it.
guint32 GuessedServerTime(GdkWindow* window) {
  if (!last_server_time) return gdk_x11_display_get_user_time(gdk_drawable_get_display(window));
  const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - last_server_time->local);
  return last_server_time->server + static_cast<guint32>(passed.count());
}

// The X server's time now, asked as gdk_x11_get_server_time asks it (a change of a property of
// `window`, whose notice the server stamps), but waited for at most kServerTimeWait, which
// gdk_x11_get_server_time does not bound; past it, the time is guessed. The window selects
// property changes, as every toolkit window does.
guint32 ServerTimeNow(GdkWindow* window) {
  Display* display = GDK_WINDOW_XDISPLAY(window);
  WindowProperty changed{GDK_WINDOW_XID(window),
                         gdk_x11_get_xatom_by_name_for_display(gdk_drawable_get_display(window),
                                                               "GDK_TIMESTAMP_PROP")};
  const unsigned char value = 'a';
  XChangeProperty(display, changed.window, changed.property, changed.property, 8, PropModeReplace,
                  &value, 1);
  // Sent before the first check, so that no check's sending can read the answer into Xlib's
  // buffers where the poll below does not see it.
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + kServerTimeWait;
  XEvent event;
  // Each check reads what has arrived.
  while (!XCheckIfEvent(display, &event, IsChangeOf, reinterpret_cast<XPointer>(&changed))) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return GuessedServerTime(window);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left.count()) + 1);  // interrupted: checked again
  }
  const auto told = static_cast<guint32>(event.xproperty.time);  // X times are 32 bits
  last_server_time = ServerTimeReading{told, std::chrono::steady_clock::now()};
  return told;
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
    guarded->filter.Drawn(ServerTimeNow(window->window));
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

void ProtectFromUnmeantInput(GtkWidget* window) {
  gtk_widget_realize(window);
  const UnmeantInputFilter::KeySet down = KeysDown(window->window);
  // A round trip to the X server, before the window is shown: every key pressed until now is
  // stamped with an earlier time, whether or not it has reached us yet; every key pressed once
  // the window can be seen, with a later one. (The moment the window is mapped cannot serve:
  // X tells it without a time, and asking for the time when the map is seen would also drop
  // keys pressed after it on a slow machine.) The keys down are asked for first: one pressed
  // in between is stamped after the time and held back as pressed too early, if it answers.
  const guint32 shown = ServerTimeNow(window->window);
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
  ProtectFromUnmeantInput(GTK_WIDGET(dialog));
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
