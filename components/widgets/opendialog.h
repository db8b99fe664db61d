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
  std::string Filter;       // "description|pattern[;pattern]|description|pattern..."
  int FilterIndex = 1;      // the filter entry active when the dialog opens, counted from 1
  std::string InitialDir;   // the folder the next opening shows
  std::string FileName;     // the selection, and after an accepted opening the chosen file

  // Shows a new modal chooser, centred and above the owner form, no larger than the work area
  // of the owner's monitor, and returns whether a file was accepted. An acceptance of a name
  // that names nothing (typed into the location entry: also a name ending in "/" or in a
  // missing folder; or a dangling link in the list) does not close the chooser: a message over
  // it says so, and the name can be mended. Of a name typed into the location entry, only what
  // the user typed or accepted is acted on: the rest of a name that the entry's completion
  // appended (selected) is dropped on Return, so a typed folder is opened, not its one file.
  // Filter patterns are matched against each file's own name in its bytes, whatever its
  // encoding. Afterwards links in FileName are resolved and InitialDir is its folder.
  // An accepted chooser is hidden at once but destroyed only at the next Execute or with the
  // component, so that whatever the file was chosen for is not held up by its teardown.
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
GtkFileFilter* NewNameFilter(const std::string& description,
                             std::vector<std::string> patterns);
