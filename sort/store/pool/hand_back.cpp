#include "sort/store/pool/hand_back.h"

#include <algorithm>

#include "platform/platform.h"

namespace sort {

namespace {

// Each thread takes chunks of this size in turn: a few for every thread in a large block.
constexpr std::size_t kChunkBytes = std::size_t{8} << 20;

}  // namespace

void hand_back_pages(WorkPool& pool, char* block, std::size_t offset, std::size_t size) {
  if (block == nullptr || size < kSharedHandBackBytes || pool.threads() < 2) return;
  // The chunks meet at multiples of kChunkBytes from the block's start, which are page
  // boundaries: a page cut between two chunks would be handed back by neither.
  const std::size_t end = offset + size;
  const std::size_t first = offset / kChunkBytes;
  const std::size_t chunks = (end + kChunkBytes - 1) / kChunkBytes - first;
  pool.run(chunks, [&](std::size_t k) {
    const std::size_t from = std::max(offset, (first + k) * kChunkBytes);
    const std::size_t to = std::min(end, (first + k + 1) * kChunkBytes);
    platform::discard_pages(block, from, to - from);
  });
}

}  // namespace sort
