#include "standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "background_process.h"

namespace {

constexpr int kStandardDescriptors = 3;

bool IsOpen(int descriptor) noexcept {
  return fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

bool KeepStandardDescriptorsOpen() noexcept {
  const int savedErrno = errno;
  for (int descriptor = 0; descriptor < kStandardDescriptors; ++descriptor) {
    if (IsOpen(descriptor)) continue;
    // The lower numbers are open by now, so open(2) gives exactly this one. Not close-on-exec:
    // a started program inherits it as its own standard descriptor.
    const int flags = (descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY;
    int opened = -1;
    do {
      opened = open(kNullDevice, flags);
    } while (opened == -1 && errno == EINTR);
    if (opened != descriptor) {
      if (opened != -1) close(opened);
      return false;
    }
  }
  errno = savedErrno;
  return true;
}
