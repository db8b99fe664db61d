// TOpenDialog: asks for one existing file in the toolkit's file chooser.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "component.h"

class TOpenDialog : public TComponent {
 public:
  using TComponent::TComponent;
  ~TOpenDialog() override;
  const char* ClassName() const override { return "TOpenDialog"; }

  std::string Title;
  std::string Filter;      // "description|pattern[;pattern]|description|pattern..."
  int FilterIndex = 1;     // the filter entry active when the dialog opens, counted from 1
  std::string InitialDir;  // the folder the next opening shows
  std::string FileName;    // the selection, and after an accepted opening the chosen file

  // Shows a new modal chooser over the owner form, within its monitor's work area, and returns
  // whether a file was accepted. A name that names nothing is refused with a message over the
  // chooser, and a completion the user has not accepted is dropped on Return (a typed folder is
  // opened, not its one file). Afterwards FileName has its links resolved and InitialDir is its
  // folder. An accepted chooser is hidden at once but destroyed only at the next Execute or with
  // the component, so that its teardown holds up nothing.
  bool Execute();

  void SetProperty(const DefinitionProperty& p, DefinitionReader& reader) override;

 private:
  void DestroyKeptDialog() noexcept;
  static void OnSelectionChanged(GtkFileChooser* chooser, gpointer self) noexcept;
  static void OnResponse(GtkDialog* dialog, gint response, gpointer self) noexcept;

  GtkWidget* kept_dialog_ = nullptr;  // the last chooser accepted, hidden, until destroyed
};

// A new filter entry named `description` (a floating reference, as gtk_file_filter_new gives)
// that shows the files whose own name, the last component of the local path in its bytes,
// matches one of `patterns` ('*' and '?', case-sensitive); for an item without a local path,
// its display name is matched instead. Folders are shown by the chooser whatever the filter.
GtkFileFilter* NewNameFilter(const std::string& description, std::vector<std::string> patterns);
