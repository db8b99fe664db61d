#include "image.h"

#include "picture_resource.h"
#include "server_pixmap.h"

void TImage::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  if (p.name == "Picture") {
    Picture = reader.Picture(p, PictureKind::Picture);
  } else {
    TGraphicControl::SetProperty(p, reader);
  }
}

GdkPixmap* TImage::ServerCopy(GtkWidget* canvas) {
  if (!canvas || !gtk_widget_get_realized(canvas) || gdk_pixbuf_get_has_alpha(Picture.get()))
    return nullptr;
  GdkColormap* colormap = gtk_widget_get_colormap(canvas);
  GdkPixbuf* picture = Picture.get();
  // Two owning pointers compared by address, not iterators (cppcheck takes get() for begin()).
  // cppcheck-suppress mismatchingContainers
  const bool current = copy_colormap_ == colormap && copy_source_.get() == picture;
  if (!current) {
    copy_ = NewPixmapOfPicture(colormap, picture);
    copy_source_ = make_ref(picture);
    copy_colormap_ = colormap;
  }
  return copy_.get();
}

void TImage::Prepare(GtkWidget* canvas) {
  if (Picture) ServerCopy(canvas);
}

void TImage::Paint(cairo_t* cr, GtkWidget* canvas) {
  if (!Picture) return;
  // Unscaled, from the top-left corner; the form has clipped to the control already.
  if (GdkPixmap* copy = ServerCopy(canvas)) gdk_cairo_set_source_pixmap(cr, copy, Left, Top);
  else gdk_cairo_set_source_pixbuf(cr, Picture.get(), Left, Top);
  cairo_paint(cr);
}
