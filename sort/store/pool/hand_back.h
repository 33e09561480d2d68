// Memory handed back to the system by all the threads of a pool before it is released. The
// system frees a block's pages in the one thread that releases it, which after a large run
// takes longer than the output's last writes; the threads share that work out, each handing
// back its own chunks of the block, and the release then finds little to free.
#pragma once

#include <cstddef>

#include "sort/store/pool/work_pool.h"

namespace sort {

// Below this, the release alone frees the pages sooner than the threads would be woken.
constexpr std::size_t kSharedHandBackBytes = std::size_t{64} << 20;

// Hands back the pages of bytes [offset, offset + size) of a block from the platform's
// reserve_block or reserve_growing_block with the threads of `pool`, where they are at least
// kSharedHandBackBytes and the pool has threads; else leaves them to the release.
void hand_back_pages(WorkPool& pool, char* block, std::size_t offset, std::size_t size);

}  // namespace sort
