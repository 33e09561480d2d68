/*
 * Works out byte counts only: how far a region grows, where large pages begin and how far a file
 * copy is padded.
 */
#include "sort/store/block/commit_steps.h"

#include <algorithm>

#include "platform/platform.h"

namespace sort {

CommitStep next_commit_step(std::int64_t usable, std::int64_t need, std::int64_t limit) {
  CommitStep step;
  // Past the small part the need is rounded up: 16 MiB and one byte give 32 MiB, which `limit` may
  // then cut.
  const std::int64_t end = need <= kSmallPagePart
                               ? kSmallPagePart
                               : (need + kCommitStep - 1) / kCommitStep * kCommitStep;
  step.usable = std::min(limit, end);
  if (usable <= kSmallPagePart && step.usable > kSmallPagePart) {
    step.large_from = kSmallPagePart;
    step.large_bytes = limit - kSmallPagePart;
  }
  return step;
}

std::int64_t large_page_offset(std::int64_t size, std::int64_t table_bytes) {
  // Past this check the sum below stays under `size`, so it cannot overflow.
  if (table_bytes < 0 || table_bytes >= size - kSmallPagePart) return 0;
  return table_bytes + kSmallPagePart;
}

std::int64_t file_copy_bytes(std::int64_t bytes) {
  constexpr auto kLarge = static_cast<std::int64_t>(platform::kLargePageBytes);
  if (bytes <= 0 || bytes > INT64_MAX - kLarge) return std::max<std::int64_t>(bytes, 0);
  // String space's large pages start kSmallPagePart behind its start: the copy starts its own
  // size before that, on a boundary.
  const std::int64_t wanted = ((-kSmallPagePart - bytes) % kLarge + kLarge) % kLarge;
  // With large pages of 2 MiB, one byte gains 2031615 and gives 2031616, which is 2 MiB less 64
  // KiB.
  return bytes + wanted;
}

}  // namespace sort
