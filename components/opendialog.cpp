/*
 * Runs a modal file-open chooser for TOpenDialog and carries its result back into the component's
 * fields. Execute builds the chooser from Title, Filter and FilterIndex, InitialDir and FileName.
 * While the dialog runs, FileName follows the selection. Afterwards Execute destroys the dialog,
 * gives focus back to the owner form's previously focused widget, passes FileName through
 * ResolveLinks and sets InitialDir to its folder. ParseFilter turns the stored filter text into
 * named pattern groups, which InstallFilters adds to the chooser.
 */
#include "opendialog.h"

#include "exceptions.h"
#include "form.h"
#include "link_resolver.h"
#include "modal_run.h"

namespace {

// The text of the selected item, empty when nothing is selected.
std::string SelectedFile(GtkFileChooser* chooser) {
  GCharPtr name(gtk_file_chooser_get_filename(chooser));
  return name ? std::string(name.get()) : std::string();
}

// Splits on ';' and drops empty pieces, so "*.txt;;*.log;" gives {"*.txt", "*.log"} and an empty
// text gives none; on the last piece end is npos and substr stops at the text's end.
std::vector<std::string> SplitPatterns(const std::string& text) {
  std::vector<std::string> patterns;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(';', start);
    std::string pattern = text.substr(start, end - start);
    if (!pattern.empty()) patterns.push_back(pattern);
    if (end == std::string::npos) return patterns;
    start = end + 1;
  }
}

// active_index counts filters from 1, so a value outside 1 to the number of entries (0, for
// instance) leaves the chooser's own filter choice.
void InstallFilters(GtkFileChooser* chooser, const std::string& filter, int active_index) {
  int index = 1;
  for (const auto& [description, patterns] : ParseFilter(filter)) {
    GtkFileFilter* entry = gtk_file_filter_new();
    gtk_file_filter_set_name(entry, description.c_str());
    for (const std::string& pattern : patterns) gtk_file_filter_add_pattern(entry, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, entry);  // the chooser takes the floating reference
    if (index++ == active_index) gtk_file_chooser_set_filter(chooser, entry);
  }
}

}  // namespace

// Reads alternating description and pattern fields: "Text|*.txt|All|*" gives ("Text", {"*.txt"})
// and ("All", {"*"}). A trailing description with no bar also serves as its own pattern list. An
// empty filter gives no entries.
std::vector<std::pair<std::string, std::vector<std::string>>> ParseFilter(const std::string& filter) {
  std::vector<std::pair<std::string, std::vector<std::string>>> entries;
  std::size_t pos = 0;
  while (pos < filter.size()) {
    std::size_t bar = filter.find('|', pos);
    std::string description = filter.substr(pos, bar - pos);
    if (bar == std::string::npos) {
      entries.emplace_back(description, SplitPatterns(description));  // a lone pattern
      break;
    }
    std::size_t next = filter.find('|', bar + 1);
    entries.emplace_back(description, SplitPatterns(filter.substr(bar + 1, next - bar - 1)));
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return entries;
}

// Keeps the trailing slash: "/home/a/b.txt" gives "/home/a/", and a path with no '/' gives an
// empty folder.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void TOpenDialog::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  if (p.name == "Title") Title = p.value;
  else if (p.name == "Filter") Filter = p.value;
  else if (p.name == "FilterIndex") FilterIndex = PropertyInteger(p);
  else if (p.name == "InitialDir") InitialDir = p.value;
  else if (p.name == "FileName") FileName = p.value;
  else TComponent::SetProperty(p, reader);
}

// Called on every selection change in the chooser, so FileName tracks the highlighted item while
// the dialog is open.
void TOpenDialog::OnSelectionChanged(GtkFileChooser* chooser, gpointer self) noexcept {
  Guarded([&] { static_cast<TOpenDialog*>(self)->FileName = SelectedFile(chooser); });
}

bool TOpenDialog::Execute() {
  auto* form = dynamic_cast<TCustomForm*>(Owner());
  // The dialog gets a transient parent only when the owner is a form that already has its window.
  GtkWindow* parent = form && form->Handle() ? GTK_WINDOW(form->Handle()) : nullptr;
  GtkWidget* had_focus = parent ? gtk_window_get_focus(parent) : nullptr;

  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      Title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
      GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  InstallFilters(chooser, Filter, FilterIndex);
  if (!InitialDir.empty()) gtk_file_chooser_set_current_folder(chooser, InitialDir.c_str());
  if (!FileName.empty()) gtk_file_chooser_set_filename(chooser, FileName.c_str());
  g_signal_connect(dialog, "selection-changed", G_CALLBACK(OnSelectionChanged), this);

  bool accepted = RunModal(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  g_signal_handlers_disconnect_by_data(dialog, this);  // tearing down changes no selection of ours
  if (accepted) FileName = SelectedFile(chooser);
  // An acceptance that names no file (the open mode does not normally allow it) is a decline:
  // there is nothing to hand on.
  if (FileName.empty()) accepted = false;
  gtk_widget_destroy(dialog);
  // Focus goes back only when the parent had a focused widget; presenting the parent first brings
  // it forward so the grab lands in the active window.
  if (had_focus) {
    gtk_window_present(parent);
    gtk_widget_grab_focus(had_focus);
  }

  // This also runs after a decline, on whatever FileName holds then; a non-empty result moves
  // InitialDir to its folder, so the next Execute opens there.
  FileName = ResolveLinks(FileName);
  if (!FileName.empty()) InitialDir = FolderOf(FileName);
  return accepted;
}
