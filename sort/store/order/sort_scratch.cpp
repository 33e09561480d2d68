#include "sort/store/order/sort_scratch.h"

#include <limits>

#include "platform/claim.h"
#include "platform/platform.h"
#include "sort/store/pool/hand_back.h"

namespace sort {

SortScratch::~SortScratch() {
  if (memory_ != nullptr) platform::release_claimed_block(memory_, lines_ * kScratchBytesPerLine);
}

bool SortScratch::claim(const LineTable& table, const SortPlan& plan) {
  // The scratch pages are written at once: when the system cannot spare them now (the store
  // may have taken most of its memory), the sort runs in place instead. So it does for more
  // lines than the ranks' 32-bit numbers can tell apart. A scratch that the memory left at the
  // start already holds needs no new look at the system's figures.
  const bool ranked = table.lines <= std::numeric_limits<std::int32_t>::max();
  if (!plan.scratch || !ranked || table.lines <= 0) return false;
  const std::size_t lines = static_cast<std::size_t>(table.lines);
  const std::size_t bytes = lines * kScratchBytesPerLine;
  const auto wanted = static_cast<std::int64_t>(bytes);
  const bool fits = wanted <= plan.scratch_known || wanted <= platform::available_memory(wanted);
  memory_ = fits ? platform::claim_block(bytes) : nullptr;
  lines_ = memory_ != nullptr ? lines : 0;
  return memory_ != nullptr;
}

void SortScratch::release(WorkPool& pool) {
  if (memory_ == nullptr) return;
  const std::size_t bytes = lines_ * kScratchBytesPerLine;
  hand_back_pages(pool, memory_, 0, bytes);
  platform::release_claimed_block(memory_, bytes);
  memory_ = nullptr;
  lines_ = 0;
}

}  // namespace sort
