// The sizes of the standard streams' buffers for one run. Large buffers pay for large inputs, but
// each is a mapping of its own that the system makes and takes back, which costs a small input
// more than its reading. So when standard input is a regular file that holds less than the
// usual input buffer, both streams take small buffers, from the heap, that still hold such a file
// in a few reads; pipes, terminals and larger files take the usual ones. The bytes read and
// written are the same either way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/text_stream.h"

namespace platform {

constexpr std::size_t kSmallFileBufferBytes = std::size_t{64} << 10;

struct StreamBuffers {
  std::size_t input = 0;
  std::size_t output = 0;
};

// The buffers for an input of which `file_bytes` are left in a regular file, or -1 when it is
// no regular file (or its size is not known).
inline StreamBuffers stream_buffers_for(std::int64_t file_bytes) {
  StreamBuffers buffers;
  const bool small = file_bytes >= 0 && file_bytes < static_cast<std::int64_t>(kInputBufferBytes);
  buffers.input = small ? kSmallFileBufferBytes : kInputBufferBytes;
  buffers.output = small ? kSmallFileBufferBytes : kOutputBufferBytes;
  return buffers;
}

// The buffers for the standard input as it stands.
inline StreamBuffers standard_stream_buffers() {
  std::int64_t size = 0;
  if (!regular_file(kInputStream, size)) return stream_buffers_for(-1);
  const std::int64_t at = stream_offset(kInputStream);
  if (at < 0) return stream_buffers_for(-1);
  return stream_buffers_for(at < size ? size - at : 0);
}

}  // namespace platform
