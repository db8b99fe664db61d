// TImage: a picture drawn at its own pixel size from the control's top-left corner.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "control.h"

class TImage : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  const char* ClassName() const override { return "TImage"; }

  GObjectPtr<GdkPixbuf> Picture;  // empty: nothing is drawn

  void SetProperty(const DefinitionProperty& p, DefinitionReader& reader) override;
  void Paint(cairo_t* cr, GtkWidget* canvas) const override;
};
