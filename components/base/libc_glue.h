// Ownership of what the C library hands out: errno kept across a clean-up, descriptors closed
// on every path, and a deleter for any C type with a release function.
//
// All of it is async-signal-safe (nothing allocates; only close(2) is called), so a child may
// use it between fork(2) and execve(2).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

// Keeps errno as it is at construction and puts it back at destruction, so that the clean-up
// after a failed call does not replace the error that the call reported.
class ErrnoSaver {
 public:
  ErrnoSaver() noexcept : saved_(errno) {}
  ~ErrnoSaver() { errno = saved_; }
  ErrnoSaver(const ErrnoSaver&) = delete;
  ErrnoSaver& operator=(const ErrnoSaver&) = delete;

 private:
  int saved_;
};

// An open file descriptor that we own: closed when it goes (errno left as it was), or handed
// on with release(). -1 holds nothing. Named like std::unique_ptr, whose part it plays.
class FD {
 public:
  FD() noexcept = default;
  explicit FD(int descriptor) noexcept : descriptor_(descriptor) {}
  FD(FD&& other) noexcept : descriptor_(other.release()) {}
  FD& operator=(FD&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~FD() { reset(); }

  int get() const noexcept { return descriptor_; }
  explicit operator bool() const noexcept { return descriptor_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() noexcept { return std::exchange(descriptor_, -1); }
  // Closes the descriptor held, if any, and holds `descriptor` instead.
  void reset(int descriptor = -1) noexcept {
    if (descriptor_ >= 0) {
      const ErrnoSaver saved;
      close(descriptor_);
    }
    descriptor_ = descriptor;
  }

 private:
  int descriptor_ = -1;
};

// The deleter that hands a pointer to `Release` (a C library's free or unref function);
// a null pointer is left alone.
template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* pointer) const noexcept {
    if (pointer) Release(pointer);
  }
};

// A pointer to a C object that we own, released with `Release`: for example
// OwnedPtr<cairo_t, cairo_destroy>.
template <class T, auto Release>
using OwnedPtr = std::unique_ptr<T, ReleaseWith<Release>>;
