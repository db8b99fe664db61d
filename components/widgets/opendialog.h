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
  const char* ClassName() const override { return "TOpenDialog"; }

  std::string Title;
  std::string Filter;       // "description|pattern[;pattern]|description|pattern..."
  int FilterIndex = 1;      // the filter entry active when the dialog opens, counted from 1
  std::string InitialDir;   // the folder the next opening shows
  std::string FileName;     // the selection, and after an accepted opening the chosen file

  // Shows a new modal chooser, centred and above the owner form, and returns whether a file
  // was accepted. Afterwards links in FileName are resolved and InitialDir is its folder.
  bool Execute();

  void SetProperty(const DefinitionProperty& p, DefinitionReader& reader) override;

 private:
  static void OnSelectionChanged(GtkFileChooser* chooser, gpointer self) noexcept;
};
