#include "sort/store/block/commit_steps.h"

#include <algorithm>

namespace sort {

CommitStep next_commit_step(std::int64_t usable, std::int64_t need, std::int64_t limit) {
  CommitStep step;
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
  if (table_bytes < 0 || table_bytes >= size - kSmallPagePart) return 0;
  return table_bytes + kSmallPagePart;
}

}  // namespace sort
