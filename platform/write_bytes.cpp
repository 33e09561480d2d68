// The write loop of every system: a buffer goes out whole, in order, however few bytes each
// write takes.
#include <cerrno>

#include "platform/platform.h"

namespace platform {

int write_bytes(int fd, const char* buffer, std::size_t size, WriteCall write) {
  while (size > 0) {
    int error = 0;
    const std::ptrdiff_t put = write(fd, buffer, size, error);
    if (put < 0) return error != 0 ? error : EIO;
    // No progress: the stream takes nothing more. Trying again would never end.
    if (put == 0) return EIO;
    const std::size_t taken =
        static_cast<std::size_t>(put) < size ? static_cast<std::size_t>(put) : size;
    buffer += taken;
    size -= taken;
  }
  return 0;
}

}  // namespace platform
