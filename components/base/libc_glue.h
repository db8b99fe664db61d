// Ownership of what the C library hands out: errno kept across a clean-up, descriptors closed
// on every path, and a deleter for any C type with a release function; and the calls on
// descriptors that a signal may interrupt, repeated until they are not.
//
// All of it is async-signal-safe (nothing allocates; only system calls are made), so a child
// may use it between fork(2) and execve(2).
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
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

// `call()` (a system call that returns -1 and sets errno on failure), made again for as long as
// it fails with EINTR: a signal arrived before it could do anything.
template <class Call>
auto RetryOnInterrupt(Call call) noexcept(noexcept(call())) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// open(2) of `path` with `flags`: the new descriptor, owned; none when it fails (errno says why).
inline FD OpenDescriptor(const char* path, int flags) noexcept {
  return FD(RetryOnInterrupt([&] { return open(path, flags); }));
}

// Writes all `size` bytes of `data` to `descriptor`; false when a write fails (errno says why).
inline bool WriteAll(int descriptor, const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = RetryOnInterrupt([&] { return write(descriptor, bytes, size); });
    if (written < 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Reads from `descriptor` into `data` until `size` bytes have come, the end of the file, or a
// failure; the number of bytes read.
inline std::size_t ReadFull(int descriptor, void* data, std::size_t size) noexcept {
  auto* bytes = static_cast<char*>(data);
  std::size_t received = 0;
  while (received < size) {
    const ssize_t count =
        RetryOnInterrupt([&] { return read(descriptor, bytes + received, size - received); });
    if (count <= 0) break;
    received += static_cast<std::size_t>(count);
  }
  return received;
}

// Waits for the child `child` to end (waitpid(2)); -1 when it cannot (errno says why).
inline pid_t WaitForChild(pid_t child, int* status) noexcept {
  return RetryOnInterrupt([&] { return waitpid(child, status, 0); });
}
