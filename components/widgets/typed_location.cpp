#include "typed_location.h"

#include <gdk/gdkkeysyms.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "exceptions.h"
#include "glib_glue.h"
#include "refptr.h"

namespace {

// The toolkit's private class of the location entry.
constexpr char kLocationEntryType[] = "GtkFileChooserEntry";
// Keys of what is kept on the chooser (its Watch) and on its location entries (that the entry
// is watched; the completion pending in it).
constexpr char kChooserWatchKey[] = "tulmar-typed-location";
constexpr char kEntryWatchedKey[] = "tulmar-location-entry-watched";
constexpr char kCompletionKey[] = "tulmar-pending-completion";

bool IsLocationEntry(GtkWidget* widget) {
  return widget && std::strcmp(G_OBJECT_TYPE_NAME(widget), kLocationEntryType) == 0;
}

// The chooser's file list: its tree view of several columns (name, size, date), where the
// places beside it have one.
bool IsFileList(GtkWidget* widget) {
  if (!widget || !GTK_IS_TREE_VIEW(widget)) return false;
  const OwnedPtr<GList, g_list_free> columns(gtk_tree_view_get_columns(GTK_TREE_VIEW(widget)));
  return columns && columns->next;
}

// The state in which the inline completion leaves the entry: the text with the completion
// appended, the completion selected from the end of the typed text (the selection's other end)
// to the end (the cursor). Character offsets.
struct PendingCompletion {
  std::string text;
  gint bound = 0;
  gint cursor = 0;
};

gint SelectionBound(GtkEntry* entry) {
  gint bound = 0;
  g_object_get(entry, "selection-bound", &bound, nullptr);
  return bound;
}

// Runs before the completion appends `prefix` (the longest text that all matches start with)
// to the entry and selects what it appended.
gboolean OnInsertPrefix(GtkEntryCompletion* completion, const gchar* prefix,
                        gpointer /*unused*/) noexcept {
  Guarded([&] {
    GtkWidget* entry = gtk_entry_completion_get_entry(completion);
    if (!entry || !prefix) return;
    const std::string typed = gtk_entry_get_text(GTK_ENTRY(entry));
    const glong typed_length = g_utf8_strlen(typed.c_str(), -1);
    const glong prefix_length = g_utf8_strlen(prefix, -1);
    if (prefix_length <= typed_length || std::strlen(prefix) < typed.size()) return;
    auto pending = std::make_unique<PendingCompletion>(
        PendingCompletion{typed + (prefix + typed.size()), static_cast<gint>(typed_length),
                          static_cast<gint>(prefix_length)});
    g_object_set_data_full(G_OBJECT(entry), kCompletionKey, pending.release(),
                           [](gpointer p) noexcept { delete static_cast<PendingCompletion*>(p); });
  });
  return FALSE;  // the completion goes on and appends it
}

// Drops from `entry` the completion that is still as the completion left it: not accepted.
void DropCompletionNotAccepted(GtkEntry* entry) {
  auto* pending =
      static_cast<PendingCompletion*>(g_object_get_data(G_OBJECT(entry), kCompletionKey));
  if (!pending) return;
  const bool untouched = pending->text == gtk_entry_get_text(entry) &&
                         gtk_editable_get_position(GTK_EDITABLE(entry)) == pending->cursor &&
                         SelectionBound(entry) == pending->bound;
  const gint start = pending->bound;
  const gint end = pending->cursor;
  g_object_set_data(G_OBJECT(entry), kCompletionKey, nullptr);
  if (untouched) gtk_editable_delete_text(GTK_EDITABLE(entry), start, end);
}

// What is kept on the chooser: the widget that had the focus before the current one.
struct Watch {
  GtkWidget* last_focus = nullptr;  // weak

  void SetLastFocus(GtkWidget* widget) {
    if (last_focus) {
      g_object_remove_weak_pointer(G_OBJECT(last_focus), reinterpret_cast<gpointer*>(&last_focus));
    }
    last_focus = widget;
    if (last_focus) {
      g_object_add_weak_pointer(G_OBJECT(last_focus), reinterpret_cast<gpointer*>(&last_focus));
    }
  }
  ~Watch() { SetLastFocus(nullptr); }
};

// Runs before the window moves the focus to `focus`, so the window still names the widget that
// had it (the chooser keeps the same record for itself).
void OnSetFocus(GtkWindow* window, GtkWidget* focus, gpointer watch) noexcept {
  Guarded([&] {
    static_cast<Watch*>(watch)->SetLastFocus(gtk_window_get_focus(window));
    // A location entry is made when the location is first asked for (Ctrl+L, or typing a
    // name); it is watched from the moment it takes the focus, before anything is typed.
    if (IsLocationEntry(focus) && !g_object_get_data(G_OBJECT(focus), kEntryWatchedKey)) {
      g_object_set_data(G_OBJECT(focus), kEntryWatchedKey, GINT_TO_POINTER(1));
      if (GtkEntryCompletion* completion = gtk_entry_get_completion(GTK_ENTRY(focus))) {
        g_signal_connect(completion, "insert-prefix", G_CALLBACK(OnInsertPrefix), nullptr);
      }
    }
  });
}

// Runs before the window hands a key to the widget with the focus. Return in the location entry
// takes what the entry holds; the entry itself, seeing Return, accepts a completion that is
// still selected (it moves the cursor past it) before the chooser reads the text, so a
// completion that the user has not accepted is dropped here, ahead of the entry.
gboolean OnKeyPress(GtkWidget* window, GdkEventKey* event, gpointer /*watch*/) noexcept {
  Guarded([&] {
    const guint key = event->keyval;
    if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    if (IsLocationEntry(focus)) DropCompletionNotAccepted(GTK_ENTRY(focus));
  });
  return FALSE;  // the key goes on as usual
}

// The location entry whose text the chooser acts on now, as the chooser decides it: the entry
// when it has the focus, or when a button has it and the entry had it just before.
GtkEntry* EntryActedOn(GtkWidget* chooser, const Watch& watch) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(chooser));
  if (IsLocationEntry(focus)) return GTK_ENTRY(focus);
  if (IsFileList(focus) || !IsLocationEntry(watch.last_focus)) return nullptr;
  return gtk_widget_get_visible(watch.last_focus) ? GTK_ENTRY(watch.last_focus) : nullptr;
}

// The file that `text` names, as the chooser reads it: a path (also "~/..." or a URI) or a name
// relative to the folder shown.
RefPtr<GFile> FileForText(GtkFileChooser* chooser, const char* text) {
  const StringPtr scheme(g_uri_parse_scheme(text));
  if (text[0] == '~' || g_path_is_absolute(text) || scheme)
    return take_ref(g_file_parse_name(text));
  const StringPtr folder(gtk_file_chooser_get_current_folder(chooser));
  if (!folder) return nullptr;
  const RefPtr<GFile> base = take_ref(g_file_new_for_path(folder.get()));
  return take_ref(g_file_resolve_relative_path(base.get(), text));
}

}  // namespace

bool NamesNothing(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG;
}

void WatchTypedLocation(GtkWidget* chooser) {
  Watch* watch = std::make_unique<Watch>().release();
  g_object_set_data_full(G_OBJECT(chooser), kChooserWatchKey, watch,
                         [](gpointer w) noexcept { delete static_cast<Watch*>(w); });
  g_signal_connect(chooser, "set-focus", G_CALLBACK(OnSetFocus), watch);
  g_signal_connect(chooser, "key-press-event", G_CALLBACK(OnKeyPress), watch);
  // The chooser may give its location entry the focus as it is built.
  if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(chooser))) {
    OnSetFocus(GTK_WINDOW(chooser), focus, watch);
  }
}

std::optional<std::string> TypedNameOfNothing(GtkWidget* chooser) {
  const auto* watch = static_cast<Watch*>(g_object_get_data(G_OBJECT(chooser), kChooserWatchKey));
  if (!watch) return std::nullopt;
  GtkEntry* entry = EntryActedOn(chooser, *watch);
  if (!entry) return std::nullopt;
  DropCompletionNotAccepted(entry);

  const std::string text = gtk_entry_get_text(entry);
  if (text.empty()) return std::nullopt;  // the chooser goes by its file list
  const RefPtr<GFile> file = FileForText(GTK_FILE_CHOOSER(chooser), text.c_str());
  StringPtr path(file ? g_file_get_path(file.get()) : nullptr);
  if (!path) return std::nullopt;  // not a local name: the chooser's matter
  std::string named = path.get();
  // A final "/" asks for a folder: "file/" names nothing, though "file" does.
  if (text.back() == '/' && named.back() != '/') named += '/';
  if (!NamesNothing(named)) return std::nullopt;
  return named;
}
