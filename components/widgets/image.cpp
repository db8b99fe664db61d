#include "image.h"

#include "picture_file.h"

void TImage::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  if (p.name == "Picture") {
    GBytesPtr data = reader.Resource(p);
    gsize size = 0;
    const void* bytes = g_bytes_get_data(data.get(), &size);
    Picture = LoadPicture(bytes, size);
  } else {
    TGraphicControl::SetProperty(p, reader);
  }
}

void TImage::Paint(cairo_t* cr, GtkWidget*) const {
  if (!Picture) return;
  // Unscaled, from the top-left corner; the form has clipped to the control already.
  gdk_cairo_set_source_pixbuf(cr, Picture.get(), Left, Top);
  cairo_paint(cr);
}
