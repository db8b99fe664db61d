// Ownership of cairo's objects: a drawing context and a surface, released when the holder goes.
#pragma once

#include <cairo.h>

#include "libc_glue.h"

using CairoPtr = OwnedPtr<cairo_t, cairo_destroy>;
using CairoSurfacePtr = OwnedPtr<cairo_surface_t, cairo_surface_destroy>;
