// Pictures decoded ahead of need: they are constant bytes among the program's resources, so a
// thread decodes them while the toolkit starts up, and the form that names one takes the result.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <optional>

#include "picture_file.h"
#include "refptr.h"

// Starts a thread that decodes each picture that a window definition under `folder` (e.g.
// "/forms/") names by a resource attribute; errors are kept for whoever takes the picture.
// A picture stored already decoded (a GdkPixdata stream) is not queued: nothing is done ahead.
// Call once, from the main thread, before the pictures are needed.
void StartPicturePrefetch(const char* folder);

// Stops the thread after its current picture, waits for it and releases what was not taken.
// Main thread only (or the exit handlers that the main thread's exit(3) runs).
void StopPicturePrefetch() noexcept;

// The result decoded ahead for exactly these bytes (address and size) as `kind`, waited for if
// still under way, handed out once, its decoding error rethrown. Empty if none: the caller
// decodes them itself. Main thread only.
std::optional<RefPtr<GdkPixbuf>> TakePrefetchedPicture(const void* data, std::size_t size,
                                                       PictureKind kind);
