// The sizes of the standard streams' blocks for one run. Large blocks pay for large inputs, but
// each is a mapping of its own that the system makes and takes back, which costs a small input
// more than its reading. So when standard input is a regular file that holds less than the
// usual input block, both streams take small blocks, from the heap, that still hold such a file
// in a few reads; pipes, terminals and larger files take the usual ones. The bytes read and
// written are the same either way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/text_stream.h"

namespace platform {

constexpr std::size_t kSmallFileBlockBytes = std::size_t{64} << 10;

struct StreamBlocks {
  std::size_t input = 0;
  std::size_t output = 0;
};

// The blocks for an input of which `file_bytes` are left in a regular file, or -1 when it is
// no regular file (or its size is not known).
inline StreamBlocks stream_blocks_for(std::int64_t file_bytes) {
  StreamBlocks blocks;
  const bool small = file_bytes >= 0 && file_bytes < static_cast<std::int64_t>(kInputBlockBytes);
  blocks.input = small ? kSmallFileBlockBytes : kInputBlockBytes;
  blocks.output = small ? kSmallFileBlockBytes : kOutputBlockBytes;
  return blocks;
}

// The blocks for the standard input as it stands.
inline StreamBlocks standard_stream_blocks() {
  std::int64_t size = 0;
  if (!regular_file(kInputStream, size)) return stream_blocks_for(-1);
  const std::int64_t at = stream_offset(kInputStream);
  if (at < 0) return stream_blocks_for(-1);
  return stream_blocks_for(at < size ? size - at : 0);
}

}  // namespace platform
