#include "opendialog.h"

#include <memory>
#include <optional>

#include "exceptions.h"
#include "file_filter.h"
#include "glib_glue.h"
#include "home_folder_box.h"
#include "immediate_button.h"
#include "link_resolver.h"
#include "modal_run.h"
#include "name_pattern.h"
#include "typed_location.h"
#include "users_files.h"
#include "window_icon.h"
#include "work_area.h"

namespace {

// First line of the message over the chooser when the accepted name names no file; the
// path follows on the next line.
constexpr char kNoSuchFileMessage[] = "Файл не существует:";

// The patterns of one filter entry; the entry owns them and frees them with FreePatterns.
using Patterns = std::vector<std::string>;

// The text of the selected item, empty when nothing is selected.
std::string SelectedFile(GtkFileChooser* chooser) {
  StringPtr name(gtk_file_chooser_get_filename(chooser));
  return name ? std::string(name.get()) : std::string();
}

// The two rules of a name filter entry. The toolkit's own patterns match the display name,
// which for a name in another encoding than UTF-8 is a converted text (with " (invalid
// encoding)" appended), so such a file would never be listed: the first rule matches the local
// name's bytes. The toolkit calls a rule only for items that carry all it needs, so the display
// name has a rule of its own, which decides only for an item without a local name.
gboolean MatchesLocalName(const GtkFileFilterInfo* info, gpointer patterns) noexcept {
  bool matches = false;
  Guarded([&] {
    const auto& wanted = *static_cast<const Patterns*>(patterns);
    if (info->filename) matches = FileNameMatches(info->filename, wanted);
  });
  return matches ? TRUE : FALSE;
}

gboolean MatchesDisplayName(const GtkFileFilterInfo* info, gpointer patterns) noexcept {
  bool matches = false;
  Guarded([&] {
    const auto& wanted = *static_cast<const Patterns*>(patterns);
    const bool has_local_name = (info->contains & GTK_FILE_FILTER_FILENAME) && info->filename;
    if (!has_local_name && info->display_name) {
      matches = FileNameMatches(info->display_name, wanted);
    }
  });
  return matches ? TRUE : FALSE;
}

void FreePatterns(gpointer patterns) noexcept { delete static_cast<Patterns*>(patterns); }

void InstallFilters(GtkFileChooser* chooser, const std::string& filter, int active_index) {
  int index = 1;
  for (auto& [description, patterns] : ParseFilter(filter)) {
    GtkFileFilter* entry = NewNameFilter(description, std::move(patterns));
    gtk_file_chooser_add_filter(chooser, entry);  // the chooser takes the floating reference
    if (index++ == active_index) gtk_file_chooser_set_filter(chooser, entry);
  }
}

void CloseMessage(GtkDialog* box, gint /*response*/, gpointer /*unused*/) noexcept {
  Guarded([&] { gtk_widget_destroy(GTK_WIDGET(box)); });
}

// Says over the chooser, in a modal message that closes itself when answered, that `path`
// names no file. The chooser goes on running below it, and destroys it when it closes first.
void ShowNoSuchFile(GtkWindow* chooser, const std::string& path) {
  StringPtr shown(g_filename_display_name(path.c_str()));
  GtkWidget* box = gtk_message_dialog_new(
      chooser, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s\n%s", kNoSuchFileMessage, shown.get());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  g_signal_connect(box, "response", G_CALLBACK(CloseMessage), nullptr);
  ProtectFromUnmeantInput(box);  // a Return pressed twice must not dismiss it unseen
  gtk_widget_show(box);
}

// Runs before the chooser acts on an acceptance (the Open button clicked, or activated by
// Return or by a file activated in the list), ahead of the dialog's own handler, which gives
// the response: a name typed into the location entry that names nothing is refused here with
// the launcher's message, whatever the chooser would make of it (a name ending in "/" or in a
// missing folder it would take for a folder to open).
void OnAccepting(GtkButton* open, gpointer dialog) noexcept {
  Guarded([&] {
    std::optional<std::string> nothing = TypedNameOfNothing(GTK_WIDGET(dialog));
    if (!nothing) return;
    g_signal_stop_emission_by_name(open, "clicked");
    ShowNoSuchFile(GTK_WINDOW(dialog), *nothing);
  });
}

// The accepting button, after the stock Cancel button: the stock Open item, the default
// response, clicking as soon as it is activated (see immediate_button.h), so that a name typed
// into the location entry is accepted as quickly as a file picked in the list.
void AddOpenButton(GtkDialog* dialog) {
  GtkWidget* open = NewImmediateStockButton(GTK_STOCK_OPEN);
  gtk_widget_set_can_default(open, TRUE);
  gtk_widget_show(open);
  // Before the dialog connects the click to its response.
  g_signal_connect(open, "clicked", G_CALLBACK(OnAccepting), dialog);
  gtk_dialog_add_action_widget(dialog, open, GTK_RESPONSE_ACCEPT);
}

}  // namespace

TOpenDialog::~TOpenDialog() { DestroyKeptDialog(); }

void TOpenDialog::DestroyKeptDialog() noexcept {
  GtkWidget* dialog = kept_dialog_;
  kept_dialog_ = nullptr;
  if (dialog) gtk_widget_destroy(dialog);
}

GtkFileFilter* NewNameFilter(const std::string& description, std::vector<std::string> patterns) {
  GtkFileFilter* entry = gtk_file_filter_new();
  gtk_file_filter_set_name(entry, description.c_str());
  auto owned = std::make_unique<Patterns>(std::move(patterns));
  // Both rules share the patterns; the first one frees them with the entry.
  gtk_file_filter_add_custom(entry, GTK_FILE_FILTER_FILENAME, MatchesLocalName, owned.get(),
                             FreePatterns);
  Patterns* shared = owned.release();
  gtk_file_filter_add_custom(entry, GTK_FILE_FILTER_DISPLAY_NAME, MatchesDisplayName, shared,
                             nullptr);
  return entry;
}

void TOpenDialog::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  if (p.name == "Title") Title = p.value;
  else if (p.name == "Filter") Filter = p.value;
  else if (p.name == "FilterIndex") FilterIndex = PropertyInteger(p);
  else if (p.name == "InitialDir") InitialDir = p.value;
  else if (p.name == "FileName") FileName = p.value;
  else TComponent::SetProperty(p, reader);
}

void TOpenDialog::OnSelectionChanged(GtkFileChooser* chooser, gpointer self) noexcept {
  Guarded([&] { static_cast<TOpenDialog*>(self)->FileName = SelectedFile(chooser); });
}

// Runs after the chooser's own response handler, which already keeps the dialog open for a
// typed folder (it opens the folder instead), and before the one of the modal run, which ends
// the run: stopping the emission here keeps the chooser running.
void TOpenDialog::OnResponse(GtkDialog* dialog, gint response, gpointer /*self*/) noexcept {
  Guarded([&] {
    if (response != GTK_RESPONSE_ACCEPT) return;
    std::string chosen = SelectedFile(GTK_FILE_CHOOSER(dialog));
    if (chosen.empty() || !NamesNothing(chosen)) return;
    g_signal_stop_emission_by_name(dialog, "response");
    ShowNoSuchFile(GTK_WINDOW(dialog), chosen);
  });
}

bool TOpenDialog::Execute() {
  GtkWindow* parent = ParentWindow();
  GtkWidget* had_focus = parent ? gtk_window_get_focus(parent) : nullptr;

  DestroyKeptDialog();
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(Title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                  GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
  AddOpenButton(GTK_DIALOG(dialog));
  WatchTypedLocation(dialog);
  // The chooser's settings and the recently used list stay the user's: read, never written.
  LeaveUsersFilesAsFound(dialog);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  InstallFilters(chooser, Filter, FilterIndex);
  if (!InitialDir.empty()) gtk_file_chooser_set_current_folder(chooser, InitialDir.c_str());
  if (!FileName.empty()) gtk_file_chooser_set_filename(chooser, FileName.c_str());
  g_signal_connect(dialog, "selection-changed", G_CALLBACK(OnSelectionChanged), this);
  // Before the modal run connects its own handler, so that this one can stop the response.
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), this);
  // The parent window's icon, as the window manager shows it for that window itself.
  InheritWindowIcon(dialog, parent);
  // The toolkit's default size grows with the font and may exceed a small or dense screen,
  // putting the buttons out of reach: it is kept within the room the desktop gives.
  KeepWithinWorkArea(GTK_WINDOW(dialog), parent);
  AnswerMissingHomeFolderBoxes();

  bool accepted = RunModal(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  g_signal_handlers_disconnect_by_data(dialog, this);  // tearing down changes no selection of ours
  if (accepted) FileName = SelectedFile(chooser);
  // An acceptance that names no file (the open mode does not normally allow it) is a decline:
  // there is nothing to hand on.
  if (FileName.empty()) accepted = false;
  if (accepted) {
    // Gone from the screen at once; tearing the chooser down waits until whatever the file
    // was chosen for has been done (the next Execute, or the component's end).
    gtk_widget_hide(dialog);
    kept_dialog_ = dialog;
  } else {
    gtk_widget_destroy(dialog);
  }
  if (had_focus) {
    gtk_window_present(parent);
    gtk_widget_grab_focus(had_focus);
  }

  FileName = ResolveLinks(FileName);
  if (!FileName.empty()) InitialDir = FolderOf(FileName);
  return accepted;
}
