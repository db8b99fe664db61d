#include "opendialog.h"

#include "exceptions.h"
#include "file_filter.h"
#include "form.h"
#include "link_resolver.h"
#include "modal_run.h"

namespace {

// The text of the selected item, empty when nothing is selected.
std::string SelectedFile(GtkFileChooser* chooser) {
  GCharPtr name(gtk_file_chooser_get_filename(chooser));
  return name ? std::string(name.get()) : std::string();
}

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

bool TOpenDialog::Execute() {
  auto* form = dynamic_cast<TCustomForm*>(Owner());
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
  if (had_focus) {
    gtk_window_present(parent);
    gtk_widget_grab_focus(had_focus);
  }

  FileName = ResolveLinks(FileName);
  if (!FileName.empty()) InitialDir = FolderOf(FileName);
  return accepted;
}
