#include "image.h"

#include "bitmap_file.h"
#include "exceptions.h"
#include "jpeg_picture.h"

namespace {

// Pictures are recognised by their first bytes.
GObjectPtr<GdkPixbuf> DecodePicture(const guint8* data, gsize size) {
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return DecodeJpeg(data, size);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBitmap(data, size);
  throw Exception("Unknown picture format");
}

}  // namespace

void TImage::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  if (p.name == "Picture") {
    GBytesPtr data = reader.Resource(p);
    gsize size = 0;
    auto* bytes = static_cast<const guint8*>(g_bytes_get_data(data.get(), &size));
    Picture = DecodePicture(bytes, size);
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
