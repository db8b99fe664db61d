// What every artwork decoder must hold to on any input: it returns a picture of a sane shape
// or throws Exception; any other outcome (a crash, another exception) is a finding.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "exceptions.h"
#include "refptr.h"

// The facts a decoded picture must show.
struct PictureShape {
  bool has_alpha;  // RGBA (true) or RGB (false)
  int max_side;    // no side may be longer than this
};

// Decodes `data` and checks the picture; aborts, so that libFuzzer reports the input, when the
// picture breaks the shape.
template <class Decode>
void CheckDecoder(Decode decode, const std::uint8_t* data, std::size_t size, PictureShape shape) {
  RefPtr<GdkPixbuf> picture;
  try {
    picture = decode(data, size);
  } catch (const Exception&) {
    return;  // refusing the input is the expected answer to broken data
  }
  if (!picture) std::abort();
  const int width = gdk_pixbuf_get_width(picture.get());
  const int height = gdk_pixbuf_get_height(picture.get());
  if (width <= 0 || height <= 0 || width > shape.max_side || height > shape.max_side) std::abort();
  if (gdk_pixbuf_get_bits_per_sample(picture.get()) != 8) std::abort();
  if (static_cast<bool>(gdk_pixbuf_get_has_alpha(picture.get())) != shape.has_alpha) std::abort();
  if (gdk_pixbuf_get_n_channels(picture.get()) != (shape.has_alpha ? 4 : 3)) std::abort();
}
