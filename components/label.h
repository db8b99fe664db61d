// TLabel: text without a window of its own, drawn from its box's top-left corner and clipped
// to the box; no background, so the form shows through.
#pragma once

#include <string>

#include "control.h"

class TLabel : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  const char* ClassName() const override { return "TLabel"; }

  std::string Caption;
  bool AutoSize = true;
  bool ParentColor = true;
  bool ShowAccelChar = true;  // '&' marks the underlined character, "&&" draws one '&'

  void SetProperty(const DefinitionProperty& p, DefinitionReader& reader) override;
  void Paint(cairo_t* cr, GtkWidget* canvas) const override;
};
