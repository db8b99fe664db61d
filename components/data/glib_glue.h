// Ownership of what GLib hands out besides GObjects (those are in refptr.h): errors, strings,
// string arrays, byte buffers, main loops and the event sources added to the main context.
#pragma once

#include <glib.h>

#include <utility>

#include "libc_glue.h"

// A GError that a GLib call may set through out(), freed when the holder goes.
//   GlibError error;
//   if (!g_some_call(..., error.out())) Fail(error.message());
class GlibError {
 public:
  GlibError() noexcept = default;
  GlibError(const GlibError&) = delete;
  GlibError& operator=(const GlibError&) = delete;
  ~GlibError() { reset(); }

  // Where a GLib call stores its error; one held already is freed first, so the holder can
  // serve call after call.
  GError** out() noexcept {
    reset();
    return &error_;
  }
  explicit operator bool() const noexcept { return error_ != nullptr; }
  const GError* get() const noexcept { return error_; }
  // The error's message; nullptr when no error is held.
  const char* message() const noexcept { return error_ ? error_->message : nullptr; }
  void reset() noexcept {
    if (error_) g_error_free(error_);
    error_ = nullptr;
  }

 private:
  GError* error_ = nullptr;
};

// A string that GLib allocated and we g_free.
using StringPtr = OwnedPtr<gchar, g_free>;
// A NULL-terminated array of such strings, freed with g_strfreev.
using StrvPtr = OwnedPtr<gchar*, g_strfreev>;
// One reference to a GBytes.
using BytesPtr = OwnedPtr<GBytes, g_bytes_unref>;
// One reference to a GMainLoop.
using MainLoopPtr = OwnedPtr<GMainLoop, g_main_loop_unref>;

// An event source that we added to the main context (g_idle_add, g_timeout_add...), by its id:
// removed when the holder goes or is reset, so that its callback never runs on what is gone.
// 0 holds none. A callback that ends its own source (returns G_SOURCE_REMOVE) calls release()
// first: the source is removed by GLib then, and its id may be given to another.
class SourceId {
 public:
  SourceId() noexcept = default;
  explicit SourceId(guint id) noexcept : id_(id) {}
  SourceId(SourceId&& other) noexcept : id_(other.release()) {}
  SourceId& operator=(SourceId&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~SourceId() { reset(); }

  guint get() const noexcept { return id_; }
  explicit operator bool() const noexcept { return id_ != 0; }
  // Forgets the source without removing it.
  guint release() noexcept { return std::exchange(id_, 0u); }
  // Removes the source held, if any, and holds `id` instead.
  void reset(guint id = 0) noexcept {
    if (id_ != 0) g_source_remove(id_);
    id_ = id;
  }

 private:
  guint id_ = 0;
};
