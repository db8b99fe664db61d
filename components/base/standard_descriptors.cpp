#include "standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "background_process.h"
#include "libc_glue.h"

namespace {

constexpr int kStandardDescriptors = 3;

bool IsOpen(int descriptor) noexcept { return fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

bool KeepStandardDescriptorsOpen() noexcept {
  const ErrnoSaver saved;
  for (int descriptor = 0; descriptor < kStandardDescriptors; ++descriptor) {
    if (IsOpen(descriptor)) continue;
    // The lower numbers are open by now, so open(2) gives exactly this one. Not close-on-exec:
    // a started program inherits it as its own standard descriptor.
    const int flags = (descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY;
    FD opened = OpenDescriptor(kNullDevice, flags);
    if (opened.get() != descriptor) return false;  // closed again if it is another one
    opened.release();                              // the standard descriptor from here on
  }
  return true;
}
