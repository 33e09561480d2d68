// The sort's working memory, the scratch: 24 bytes a line beside the block, claimed for one
// order and released with it. It is cut into regions of whole bytes of each line, named here
// once: region {first, end} of a scratch for n lines is bytes [first * n, end * n). What the
// regions hold changes as the order goes on (bytes of each line):
//
//   while ranking:         0-12 the items              12-24 the spare
//   ranked, distinct keys: 0-12 the items (the order)  12-24 free
//   during the comb:       0-8 the comb's work words   12-16 ranks   16-20 lines   20-24 output
//   after the comb:        0-16 free                   16-20 lines (the order)     20-24 output
//
// Once the ranking is split into ranges, the ranges may be sorted in place, without the spare;
// then nothing of the order writes the output's share (20-24) again, and the output may lay
// its buffers there while the later ranges are still being sorted and the comb runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sort/store/block/line_table.h"
#include "sort/store/order/key_rank.h"
#include "sort/store/order/sort_plan.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// Bytes [first, end) of each line's share of the scratch.
struct ScratchRegion {
  std::size_t first;
  std::size_t end;
};

constexpr std::size_t kScratchBytesPerLine = kRankItemsPerLine * sizeof(RankItem);

// The ranking's items, one a line; in key order once ranked.
constexpr ScratchRegion kRankedItems{0, sizeof(RankItem)};
// The ranking's spare, which the radix splits copy through.
constexpr ScratchRegion kRankSpare{sizeof(RankItem), kScratchBytesPerLine};
// Behind the items, free once the keys are ranked.
constexpr ScratchRegion kBehindItems = kRankSpare;
// The comb's work words (comb_work_words: count + classes, and classes < count there) in the
// items' first bytes, which are spent once every line has its rank.
constexpr ScratchRegion kCombWork{0, 8};
// rank[j] and line[j]: the rank and the line at position j, for the comb's passes; the lines
// are the order's result.
constexpr ScratchRegion kCombRanks{12, 16};
constexpr ScratchRegion kCombLines{16, 20};
// In front of the lines: free once the comb is over.
constexpr ScratchRegion kBeforeLines{0, kCombLines.first};
// The output's share.
constexpr ScratchRegion kOutputShare{20, kScratchBytesPerLine};
constexpr ScratchRegion kWholeScratch{0, kScratchBytesPerLine};

static_assert(kRankSpare.end - kRankSpare.first == sizeof(RankItem));
static_assert(kCombWork.end - kCombWork.first == 2 * sizeof(std::uint32_t));
static_assert(kCombRanks.first >= kRankedItems.end && kCombLines.first == kCombRanks.end);
static_assert(kOutputShare.first == kCombLines.end);

class SortScratch {
 public:
  SortScratch() = default;
  ~SortScratch();
  SortScratch(const SortScratch&) = delete;
  SortScratch& operator=(const SortScratch&) = delete;

  // Claims the scratch for the lines of `table` when the plan and the system allow it; false
  // (and nothing claimed) otherwise, or for more lines than the ranks' 32-bit numbers tell
  // apart.
  bool claim(const LineTable& table, const SortPlan& plan);
  // Hands the scratch's pages back with the threads of `pool` and releases it.
  void release(WorkPool& pool);

  bool claimed() const { return memory_ != nullptr; }

  template <typename Value>
  Value* at(const ScratchRegion& region) const {
    return reinterpret_cast<Value*>(memory_ + region.first * lines_);
  }
  std::size_t bytes_of(const ScratchRegion& region) const {
    return (region.end - region.first) * lines_;
  }

 private:
  char* memory_ = nullptr;
  std::size_t lines_ = 0;
};

}  // namespace sort
