// Pictures decoded ahead of need. The program's pictures are constant bytes among its
// resources, so they can be decoded on a thread of their own while the toolkit starts up
// (connects to the display, reads its settings, loads fonts); the form that names a picture
// then takes the decoded result instead of decoding it again.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <optional>

#include "picture_file.h"
#include "refptr.h"

// Starts a thread that reads every window definition among the program's resources under
// `folder` (e.g. "/forms/") and decodes each picture that one of them names by a resource
// attribute: an icon container as an icon, anything else as a picture. Errors are kept for the
// caller who takes the picture. Call once, from the main thread, before the pictures are needed.
void StartPicturePrefetch(const char* folder);

// Stops the thread after the picture it is decoding, waits for it and releases every result
// that was not taken; nothing is handed out afterwards. Does nothing when no prefetch runs.
// Main thread only (or the exit handlers that the main thread's exit(3) runs).
void StopPicturePrefetch() noexcept;

// The result decoded ahead for exactly these bytes (the same address and size) as `kind`,
// waiting for it if it is still being decoded; each result is handed out once. Rethrows the
// error that decoding raised. Empty when nothing was decoded ahead for these bytes: the caller
// decodes them itself. Main thread only.
std::optional<RefPtr<GdkPixbuf>> TakePrefetchedPicture(const void* data, std::size_t size,
                                                       PictureKind kind);
