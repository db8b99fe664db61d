#include "modal_run.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "exceptions.h"
#include "unmeant_input.h"

namespace {

// The dialogs RunModal is running, the innermost last.
std::vector<GtkDialog*> running_dialogs;

// What a time asked of the X server (see AskServerTime) is for. A paint's time still unanswered
// when the window leaves the screen is Forgotten: it no longer tells when the window was seen.
enum class Stamp { Shown, Drawn, Forgotten };

// A window that takes only the input meant for it, and its decisions.
struct GuardedWindow {
  GtkWidget* window;
  UnmeantInputFilter filter;
  // The times asked of the server that it has not told yet, in the order asked: the answers
  // come in that order.
  std::deque<Stamp> unanswered;
  // Whether the window is viewable, so that what the toolkit paints now can be seen: the server
  // said so when asked, or has exposed it since it was last mapped. The toolkit paints a window
  // it has asked to map as soon as it can, and under a window manager that is before the
  // window is on the screen: the manager maps it only once it has framed it (or later still,
  // as a compositing manager on a busy desktop or one that animates windows in). Such a paint
  // is never seen; the first complete paint is the first one begun while it is viewable.
  bool viewable = false;
  // Whether the server was asked in the toolkit's paint pass under way (once a pass).
  bool asked_in_pass = false;
  bool painted = false;
  // The last single press dropped too early, kept to be handed on when the press after it
  // makes a double click with it: the double click is judged by its second press.
  GdkEvent* dropped_press = nullptr;
  GdkEvent* dropped_release = nullptr;

  GuardedWindow(GtkWidget* w, const UnmeantInputFilter& f) : window(w), filter(f) {}
  GuardedWindow(const GuardedWindow&) = delete;
  GuardedWindow& operator=(const GuardedWindow&) = delete;
  ~GuardedWindow() { ForgetDroppedClick(); }

  void ForgetDroppedClick() {
    if (dropped_press) gdk_event_free(dropped_press);
    if (dropped_release) gdk_event_free(dropped_release);
    dropped_press = dropped_release = nullptr;
  }
};

// The guarded windows on the screen, the latest last. They are modal: every key and click the
// program receives while one is up goes to the latest (the toolkit hands it to the window that
// holds the grab), so that one decides.
std::vector<std::unique_ptr<GuardedWindow>> guarded_windows;

// Keys that were down when the last guarded window went away, while no guarded window is left:
// they reach no window until released.
HeldKeys held_after_close;

GuardedWindow* GuardOf(const GtkWidget* window) {
  for (auto& guarded : guarded_windows) {
    if (guarded->window == window) return guarded.get();
  }
  return nullptr;
}

// Longest wait for the X server to tell its time. It answers within milliseconds; a server that
// does not answer in two seconds (a connection gone astray) must not hang the program: the
// answer is then taken when it comes, with the other events.
constexpr std::chrono::milliseconds kServerTimeWait{2000};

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

Atom TimestampProperty(GdkWindow* window) {
  return gdk_x11_get_xatom_by_name_for_display(gdk_drawable_get_display(window),
                                               "GDK_TIMESTAMP_PROP");
}

// The X server's time now, asked as gdk_x11_get_server_time asks it (a change of a property of
// `window`, whose notice the server stamps, sent after every request made so far), but waited
// for at most kServerTimeWait, which gdk_x11_get_server_time does not bound. Not told in time:
// nothing, and the notice comes later among the window's events (see TakeLateAnswer). The
// window selects property changes, as every toolkit window does.
std::optional<guint32> AskServerTime(GdkWindow* window) {
  Display* display = GDK_WINDOW_XDISPLAY(window);
  WindowProperty changed{GDK_WINDOW_XID(window), TimestampProperty(window)};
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
    if (left.count() <= 0) return std::nullopt;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left.count()) + 1);  // interrupted: checked again
  }
  return static_cast<guint32>(event.xproperty.time);  // X times are 32 bits
}

void PutIn(GuardedWindow& guarded, Stamp what, guint32 at) {
  if (what == Stamp::Shown) {
    guarded.filter.Shown(at);
  } else if (what == Stamp::Drawn) {
    guarded.filter.Drawn(at);
  }
}

// Stamps `what` for the guarded window with the server's time now, or when it comes. The
// server's notices come in the order asked: the one read answers the oldest ask still open.
void StampWithServerTime(GuardedWindow& guarded, Stamp what) {
  if (what == Stamp::Drawn) guarded.filter.Drawn(std::nullopt);
  guarded.unanswered.push_back(what);
  if (const std::optional<guint32> now = AskServerTime(guarded.window->window)) {
    PutIn(guarded, guarded.unanswered.front(), *now);
    guarded.unanswered.pop_front();
  }
}

// A notice of the time that the server did not tell in time, arriving among the events: it
// puts the time in where it was missing.
void TakeLateAnswer(const GdkEventProperty& event) {
  if (event.atom != gdk_atom_intern_static_string("GDK_TIMESTAMP_PROP")) return;
  for (const auto& guarded : guarded_windows) {
    if (guarded->window->window != event.window || guarded->unanswered.empty()) continue;
    PutIn(*guarded, guarded->unanswered.front(), event.time);
    guarded->unanswered.pop_front();
  }
}

// The keys that are down on the keyboard now.
KeySet KeysDown(GdkWindow* window) {
  char keymap[32] = {};
  XQueryKeymap(GDK_WINDOW_XDISPLAY(window), keymap);
  KeySet down;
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

KeyInput KeyInputOf(GtkWidget* window, const GdkEventKey& key) {
  const bool activates = Activates(window, key.keyval);
  const bool types = !activates && (key.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0 &&
                     gdk_keyval_to_unicode(key.keyval) != 0;
  return {key.hardware_keycode, key.time, activates, key.is_modifier != 0, types};
}

// Whether the event reaches the toolkit.
bool Takes(GuardedWindow& guarded, const GdkEvent& event) {
  UnmeantInputFilter& filter = guarded.filter;
  switch (event.type) {
    case GDK_KEY_PRESS:
      return filter.TakesKeyPress(KeyInputOf(guarded.window, event.key));
    case GDK_KEY_RELEASE:
      return filter.TakesKeyRelease(KeyInputOf(guarded.window, event.key));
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

// Whether two presses make a double click, as the toolkit judges it (its double-click time
// and distance, on the same window).
bool MakeDoubleClick(const GdkEventButton& first, const GdkEventButton& second) {
  gint time = 0;
  gint distance = 0;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time,
               "gtk-double-click-distance", &distance, nullptr);
  return first.window == second.window && first.button == second.button &&
         !ServerTimeBefore(first.time + static_cast<guint32>(time), second.time) &&
         std::abs(first.x - second.x) <= distance && std::abs(first.y - second.y) <= distance;
}

// Keeps or hands on a press dropped too early, so that the toolkit sees both presses of a
// double click whose first press came too early and whose second did not.
void FollowClicks(GuardedWindow& guarded, const GdkEvent& event, bool taken) {
  if (event.type == GDK_BUTTON_PRESS) {
    if (!taken) {
      guarded.ForgetDroppedClick();
      if (guarded.filter.DroppedTooEarly()) guarded.dropped_press = gdk_event_copy(&event);
      return;
    }
    if (guarded.dropped_press && guarded.filter.DroppedPressBefore(event.button.button) &&
        MakeDoubleClick(guarded.dropped_press->button, event.button)) {
      gtk_main_do_event(guarded.dropped_press);
      if (guarded.dropped_release) gtk_main_do_event(guarded.dropped_release);
    }
    guarded.ForgetDroppedClick();
  } else if (event.type == GDK_BUTTON_RELEASE && !taken && guarded.dropped_press &&
             !guarded.dropped_release &&
             event.button.button == guarded.dropped_press->button.button) {
    guarded.dropped_release = gdk_event_copy(&event);
  }
}

// A deliberate act dropped for coming too early (an activation key, a click on the window as
// shown) sounds the toolkit's error bell, so that the user knows to repeat it.
void BellIfTooEarly(GuardedWindow& guarded, const GdkEvent& event) {
  const bool act = event.type == GDK_KEY_PRESS || event.type == GDK_BUTTON_PRESS;
  if (act && guarded.filter.DroppedTooEarly()) gtk_widget_error_bell(guarded.window);
}

// The window's first paint is complete: the toolkit has drawn its exposed parts and copied
// them onto the window, which it does once the expose events of that pass are handled (they
// are drawn off the screen first). The server's clock, as the keys and clicks are stamped with
// it, is asked for then, after the paint's requests: the moment it could first be seen; a
// paint delayed on a busy machine delays the end of the protection with it.
gboolean FirstPaintComplete(gpointer window) noexcept {
  GuardedWindow* guarded = GuardOf(static_cast<GtkWidget*>(window));
  // Not when it has left the screen meanwhile: that paint was not seen to the end.
  if (guarded && guarded->painted) {
    StampWithServerTime(*guarded, Stamp::Drawn);
  }
  return G_SOURCE_REMOVE;
}

// The window's first expose is handled: its paint completes when the toolkit's pass of paints
// is over, before the program looks at anything of lower priority.
void FirstExposeHandled(GuardedWindow& guarded) {
  if (!guarded.viewable) return;  // painted before it is on the screen: unseen
  guarded.painted = true;
  g_object_ref(guarded.window);
  g_idle_add_full(GDK_PRIORITY_REDRAW + 1, FirstPaintComplete, guarded.window, g_object_unref);
}

// Whether the server shows `window` now (it and all that hold it mapped).
bool Viewable(GdkWindow* window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &attributes) !=
             0 &&
         attributes.map_state == IsViewable;
}

// The toolkit's pass of paints is over: the next pass asks the server again.
gboolean PaintPassOver(gpointer window) noexcept {
  if (GuardedWindow* guarded = GuardOf(static_cast<GtkWidget*>(window))) {
    guarded->asked_in_pass = false;
  }
  return G_SOURCE_REMOVE;
}

// A paint of the window not yet painted on the screen begins: whether it will be seen is
// asked of the server, once a pass, until it is. The toolkit's requests so far (the map among
// them) are handled before the answer, and the paint's own come after it.
void BeforeFirstPaint(GuardedWindow& guarded) {
  if (guarded.viewable || guarded.asked_in_pass) return;
  guarded.viewable = Viewable(guarded.window->window);
  if (guarded.viewable) return;
  guarded.asked_in_pass = true;
  g_object_ref(guarded.window);
  g_idle_add_full(GDK_PRIORITY_REDRAW + 1, PaintPassOver, guarded.window, g_object_unref);
}

GuardedWindow* GuardedOwnerOf(GdkWindow* window) {
  if (!window) return nullptr;
  gpointer widget = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(window), &widget);
  return widget ? GuardOf(static_cast<GtkWidget*>(widget)) : nullptr;
}

bool IsKey(const GdkEvent& event) {
  return event.type == GDK_KEY_PRESS || event.type == GDK_KEY_RELEASE;
}

// The program's event handler once a window is guarded: every event goes through the latest
// guarded window's decisions before the toolkit sees it.
void FilterEvent(GdkEvent* event, gpointer) noexcept {
  if (event->type == GDK_PROPERTY_NOTIFY) TakeLateAnswer(event->property);
  if (guarded_windows.empty()) {
    if (IsKey(*event)) {
      const KeyInput key{event->key.hardware_keycode, event->key.time, false,
                         event->key.is_modifier != 0};
      const bool held = event->type == GDK_KEY_PRESS ? held_after_close.HoldsPress(key)
                                                     : held_after_close.HoldsRelease(key);
      if (held) return;
    }
    gtk_main_do_event(event);
    return;
  }
  GuardedWindow& latest = *guarded_windows.back();
  const bool taken = Takes(latest, *event);
  FollowClicks(latest, *event, taken);
  if (!taken) {
    BellIfTooEarly(latest, *event);
    return;
  }
  if (event->type == GDK_EXPOSE) {
    GuardedWindow* exposed = GuardedOwnerOf(event->expose.window);
    if (exposed && !exposed->painted) BeforeFirstPaint(*exposed);
  }
  gtk_main_do_event(event);
  if (event->type == GDK_EXPOSE) {
    // Looked up again: handling the event may have taken the window away.
    GuardedWindow* exposed = GuardedOwnerOf(event->expose.window);
    if (exposed && !exposed->painted) FirstExposeHandled(*exposed);
  }
}

void GuardOnRealize(GtkWidget* window, gpointer) noexcept;

// The X server's notices to the guarded window, read before the toolkit translates them: an
// expose tells that the window is viewable (the server exposes a window only then); an unmap
// that it has left the screen while the program still shows it (a window manager took it off:
// minimized, another desktop), after which it is protected as a new window once it is seen
// again. The toolkit's own hiding of the window ends its guard before the server's notice.
GdkFilterReturn WatchVisibility(GdkXEvent* native, GdkEvent*, gpointer widget) noexcept {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != Expose && event->type != UnmapNotify) return GDK_FILTER_CONTINUE;
  GuardedWindow* guarded = GuardOf(static_cast<GtkWidget*>(widget));
  if (!guarded || !guarded->window->window ||
      event->xany.window != GDK_WINDOW_XID(guarded->window->window)) {
    return GDK_FILTER_CONTINUE;
  }
  if (event->type == Expose) {
    guarded->viewable = true;
  } else {
    guarded->viewable = false;
    guarded->painted = false;
    guarded->filter.Hidden();
    for (Stamp& asked : guarded->unanswered) {
      if (asked == Stamp::Drawn) asked = Stamp::Forgotten;
    }
  }
  return GDK_FILTER_CONTINUE;
}

// The window is gone from the screen: it takes no more decisions. The keys still down then
// were meant for it: the window that takes the input next ignores them until they are let go
// (a Return held on a message must not repeat into the window below). Nor is it guarded again
// when it is realized again.
void Unguard(GtkWidget* window, gpointer) noexcept {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(Unguard), nullptr);
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(GuardOnRealize), nullptr);
  const std::size_t before = guarded_windows.size();
  std::erase_if(guarded_windows, [&](const auto& guarded) { return guarded->window == window; });
  if (guarded_windows.size() == before || !window->window) return;
  gdk_window_remove_filter(window->window, WatchVisibility, window);
  const KeySet down = KeysDown(window->window);
  if (guarded_windows.empty()) {
    held_after_close.Hold(down);
  } else {
    guarded_windows.back()->filter.HoldBack(down);
  }
}

void InstallOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  gdk_event_handler_set(FilterEvent, nullptr, nullptr);
}

// Runs before the window's own handling of the focus, which moves it to the widget that has it
// within the window (and so makes the toolkit's accessibility tell that widget).
gboolean TellActivation(GtkWidget* window, GdkEventFocus*, gpointer) noexcept {
  g_signal_emit_by_name(gtk_widget_get_accessible(window), "activate");
  return FALSE;
}

// Guards the realized `window` from now on, before it is mapped.
void Guard(GtkWidget* window) {
  // The server's notice of a time it tells late reaches the program's event handler only as
  // an event of a window that asked for property changes.
  gdk_window_set_events(
      window->window,
      static_cast<GdkEventMask>(gdk_window_get_events(window->window) | GDK_PROPERTY_CHANGE_MASK));
  const KeySet down = KeysDown(window->window);
  // A round trip to the X server, before the window is mapped: every key pressed until now is
  // stamped with an earlier time, whether or not it has reached us yet; every key pressed once
  // the window can be seen, with a later one. (The moment the window is mapped cannot serve:
  // X tells it without a time, and asking for the time when the map is seen would also drop
  // keys pressed after it on a slow machine.) The keys down are asked for first: one pressed
  // in between is stamped after the time and held back as pressed too early, if it answers.
  guarded_windows.push_back(
      std::make_unique<GuardedWindow>(window, UnmeantInputFilter(std::nullopt, down)));
  gdk_window_add_filter(window->window, WatchVisibility, window);
  StampWithServerTime(*guarded_windows.back(), Stamp::Shown);
}

// Runs after the toolkit's own realization, when the window has its native window at the size
// it is shown at (handlers of ours connected earlier, such as the window icon's, before it).
void GuardOnRealize(GtkWidget* window, gpointer) noexcept {
  Guarded([&] {
    if (!GuardOf(window)) Guard(window);
  });
}

}  // namespace

void AnnounceWhenActive(GtkWidget* window) {
  AtkObject* accessible = gtk_widget_get_accessible(window);
  // Without the toolkit's accessibility the object has no such signal, and no one listens.
  if (!accessible || g_signal_lookup("activate", G_OBJECT_TYPE(accessible)) == 0) return;
  const auto tell = reinterpret_cast<gpointer>(TellActivation);
  if (g_signal_handler_find(window, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, tell, nullptr)) return;
  g_signal_connect(window, "focus-in-event", G_CALLBACK(TellActivation), nullptr);
}

void ProtectFromUnmeantInput(GtkWidget* window) {
  InstallOnce();
  g_signal_connect(window, "unmap", G_CALLBACK(Unguard), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(Unguard), nullptr);
  AnnounceWhenActive(window);
  if (gtk_widget_get_realized(window)) {
    Guard(window);
    return;
  }
  // Guarded as the toolkit realizes it, inside gtk_widget_show and before it maps it, not
  // realized here: a top-level window realized before it is shown is made at its smallest size
  // and sized only as it maps, so that its first paint shows that small layout.
  g_signal_connect_after(window, "realize", G_CALLBACK(GuardOnRealize), nullptr);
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
