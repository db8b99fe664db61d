// TImage: a picture drawn at its own pixel size from the control's top-left corner.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "control.h"

class TImage : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  const char* ClassName() const override { return "TImage"; }

  RefPtr<GdkPixbuf> Picture;  // empty: nothing is drawn

  void SetProperty(const DefinitionProperty& p, DefinitionReader& reader) override;
  // Draws from a copy of the picture kept on the X server, made at the first paint on a
  // realized canvas, so that later exposes send no pixels; from the picture itself where no
  // such copy can be made (a picture with alpha, an unusual visual, no canvas).
  void Paint(cairo_t* cr, GtkWidget* canvas) override;
  // Makes that copy while the window is being mapped.
  void Prepare(GtkWidget* canvas) override;

 private:
  GdkPixmap* ServerCopy(GtkWidget* canvas);

  RefPtr<GdkPixmap> copy_;                // the server's copy, once made
  RefPtr<GdkPixbuf> copy_source_;         // the picture it was made of
  GdkColormap* copy_colormap_ = nullptr;  // and the colormap it was made for
};
