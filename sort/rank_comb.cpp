#include "sort/rank_comb.h"

#include <algorithm>
#include <cstddef>

#include "sort/comb_sort.h"

namespace sort {

namespace {

// Passes of a gap this large share their chains out among the threads; each thread takes a
// block of neighbouring chains, so that it walks its own stretch of every row of the pass.
constexpr std::int32_t kSharedGap = 512;
constexpr std::int32_t kChainsPerBlock = 256;

// One step of the pass for `width` neighbouring chains at once: positions low[i] and
// high[i] = low[i] + gap. The two stretches never overlap (width <= gap), so the loop runs
// in vector registers.
void compare_rows(std::int32_t* __restrict low_rank, std::int32_t* __restrict high_rank,
                  std::uint32_t* __restrict low_line, std::uint32_t* __restrict high_line,
                  std::int32_t width) {
  for (std::int32_t i = 0; i < width; ++i) {
    const std::int32_t a = low_rank[i];
    const std::int32_t b = high_rank[i];
    const std::uint32_t line_a = low_line[i];
    const std::uint32_t line_b = high_line[i];
    const bool exchange = a > b;
    low_rank[i] = exchange ? b : a;
    high_rank[i] = exchange ? a : b;
    low_line[i] = exchange ? line_b : line_a;
    high_line[i] = exchange ? line_a : line_b;
  }
}

// The pass of gap `gap` over chains [first, last): row by row from the front.
void pass_chains(std::int32_t* rank, std::uint32_t* line, std::int32_t count, std::int32_t gap,
                 std::int32_t first, std::int32_t last) {
  for (std::int32_t row = 0; row < count - gap; row += gap) {
    // Positions j of this row with j < count - gap take part.
    const std::int32_t end = std::min(last, count - gap - row);
    if (end <= first) break;
    const std::int32_t low = row + first;
    compare_rows(rank + low, rank + low + gap, line + low, line + low + gap, end - first);
  }
}

// The pass of gap 1: one chain, the larger rank carried forward. Returns whether it exchanged.
bool pass_gap_one(std::int32_t* rank, std::uint32_t* line, std::int32_t count) {
  if (count < 2) return false;
  std::int32_t carried = rank[0];
  std::uint32_t carried_line = line[0];
  bool exchanged = false;
  for (std::int32_t j = 1; j < count; ++j) {
    const std::int32_t next = rank[j];
    const std::uint32_t next_line = line[j];
    if (carried > next) {
      rank[j - 1] = next;
      line[j - 1] = next_line;
      exchanged = true;
    } else {
      rank[j - 1] = carried;
      line[j - 1] = carried_line;
      carried = next;
      carried_line = next_line;
    }
  }
  rank[count - 1] = carried;
  line[count - 1] = carried_line;
  return exchanged;
}

}  // namespace

void comb_ranks(std::int32_t* rank, std::uint32_t* line, std::int32_t count, WorkPool& pool) {
  std::int32_t gap = count;
  for (;;) {
    gap = next_comb_gap(gap);
    if (gap == 1) {
      if (!pass_gap_one(rank, line, count)) return;
      continue;
    }
    if (pool.threads() > 1 && gap >= kSharedGap && count - gap > kChainsPerBlock) {
      const std::int32_t blocks = (gap + kChainsPerBlock - 1) / kChainsPerBlock;
      pool.run(static_cast<std::size_t>(blocks), [&](std::size_t block) {
        const std::int32_t first = static_cast<std::int32_t>(block) * kChainsPerBlock;
        pass_chains(rank, line, count, gap, first, std::min(gap, first + kChainsPerBlock));
      });
    } else {
      pass_chains(rank, line, count, gap, 0, gap);
    }
  }
}

}  // namespace sort
