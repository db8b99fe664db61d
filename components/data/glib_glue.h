// Ownership of what GLib hands out besides GObjects (those are in refptr.h): errors, strings,
// string arrays and byte buffers.
#pragma once

#include <glib.h>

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
