#include "sort/rank_comb.h"

#include <algorithm>
#include <cstddef>

#include "sort/comb_sort.h"

namespace sort {

namespace {

// Passes of a gap this large share their chains out among the threads (when the ranks are
// many enough); each thread takes a block of neighbouring chains, so that it walks its own
// stretch of every row of the pass.
constexpr std::int32_t kSharedGap = 512;
constexpr std::int32_t kLeastChainsPerBlock = 256;
constexpr std::int32_t kBlocksPerThread = 4;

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

// The pass of a small gap (below the vector width) keeps what each chain carries forward in
// registers: a chain's pass moves its largest rank so far along, and every position it passes
// receives the smaller of the two. On equal ranks nothing is exchanged and the later one is
// carried on.
template <std::int32_t kGap>
void pass_small_gap(std::int32_t* rank, std::uint32_t* line, std::int32_t count) {
  if (count <= kGap) return;
  std::int32_t carried[kGap];
  std::uint32_t carried_line[kGap];
  for (std::int32_t c = 0; c < kGap; ++c) {
    carried[c] = rank[c];
    carried_line[c] = line[c];
  }
  std::int32_t row = 0;
  for (; row + 2 * kGap <= count; row += kGap) {
    for (std::int32_t c = 0; c < kGap; ++c) {
      const std::int32_t next = rank[row + kGap + c];
      const std::uint32_t next_line = line[row + kGap + c];
      const bool exchange = carried[c] > next;
      rank[row + c] = exchange ? next : carried[c];
      line[row + c] = exchange ? next_line : carried_line[c];
      carried[c] = exchange ? carried[c] : next;
      carried_line[c] = exchange ? carried_line[c] : next_line;
    }
  }
  // The last, partial row: chains that still have a next position, then every carried rank
  // goes back to where its chain ends.
  for (std::int32_t c = 0; c < kGap; ++c) {
    std::int32_t at = row + c;
    if (at + kGap < count) {
      const std::int32_t next = rank[at + kGap];
      const std::uint32_t next_line = line[at + kGap];
      const bool exchange = carried[c] > next;
      rank[at] = exchange ? next : carried[c];
      line[at] = exchange ? next_line : carried_line[c];
      carried[c] = exchange ? carried[c] : next;
      carried_line[c] = exchange ? carried_line[c] : next_line;
      at += kGap;
    }
    rank[at] = carried[c];
    line[at] = carried_line[c];
  }
}

// The first position k from `from` on with rank[k] > rank[k + 1], or count - 1 when there is
// none. Blocks without such a pair are passed over without a branch for each position.
std::int32_t find_descent(const std::int32_t* rank, std::int32_t from, std::int32_t count) {
  constexpr std::int32_t kBlock = 32;
  std::int32_t k = from;
  for (; k + kBlock < count; k += kBlock) {
    int found = 0;
    for (std::int32_t i = 0; i < kBlock; ++i) found |= rank[k + i] > rank[k + i + 1] ? 1 : 0;
    if (found != 0) break;
  }
  for (; k + 1 < count; ++k) {
    if (rank[k] > rank[k + 1]) return k;
  }
  return count - 1;
}

// The pass of gap 1: one chain. Where the ranks already ascend nothing is exchanged, so the pass
// looks for the next descent, carries the rank found there forward past every smaller rank,
// and looks on from where it came to rest. Returns whether it exchanged.
bool pass_gap_one(std::int32_t* rank, std::uint32_t* line, std::int32_t count) {
  bool exchanged = false;
  std::int32_t from = 0;
  for (;;) {
    const std::int32_t k = find_descent(rank, from, count);
    if (k >= count - 1) return exchanged;
    exchanged = true;
    const std::int32_t carried = rank[k];
    const std::uint32_t carried_line = line[k];
    std::int32_t next = k + 1;
    while (next < count && carried > rank[next]) {
      rank[next - 1] = rank[next];
      line[next - 1] = line[next];
      ++next;
    }
    rank[next - 1] = carried;
    line[next - 1] = carried_line;
    // The carried rank is not above rank[next]: that pair exchanges nothing, and the pass goes
    // on with rank[next] carried.
    from = next;
  }
}

// Passes of gaps below the vector width, by gap.
using SmallPass = void (*)(std::int32_t*, std::uint32_t*, std::int32_t);
constexpr std::int32_t kSmallGaps = 16;
constexpr SmallPass kSmallPasses[kSmallGaps] = {nullptr,
                                                nullptr,
                                                pass_small_gap<2>,
                                                pass_small_gap<3>,
                                                pass_small_gap<4>,
                                                pass_small_gap<5>,
                                                pass_small_gap<6>,
                                                pass_small_gap<7>,
                                                pass_small_gap<8>,
                                                pass_small_gap<9>,
                                                pass_small_gap<10>,
                                                pass_small_gap<11>,
                                                pass_small_gap<12>,
                                                pass_small_gap<13>,
                                                pass_small_gap<14>,
                                                pass_small_gap<15>};

}  // namespace

void comb_ranks(std::int32_t* rank, std::uint32_t* line, std::int32_t count, WorkPool& pool,
                std::int32_t shared_count) {
  std::int32_t gap = count;
  for (;;) {
    gap = next_comb_gap(gap);
    if (gap == 1) {
      if (!pass_gap_one(rank, line, count)) return;
      continue;
    }
    if (gap < kSmallGaps) {
      kSmallPasses[gap](rank, line, count);
    } else if (pool.threads() > 1 && count >= shared_count && gap >= kSharedGap &&
               count - gap > kLeastChainsPerBlock) {
      // A few blocks a thread, each a whole number of cache lines wide.
      const std::int32_t wanted =
          std::min(kBlocksPerThread * pool.threads(), gap / kLeastChainsPerBlock);
      const std::int32_t width = ((gap + wanted - 1) / wanted + 15) / 16 * 16;
      const std::int32_t blocks = (gap + width - 1) / width;
      pool.run(static_cast<std::size_t>(blocks), [&](std::size_t block) {
        const std::int32_t first = static_cast<std::int32_t>(block) * width;
        pass_chains(rank, line, count, gap, first, std::min(gap, first + width));
      });
    } else {
      pass_chains(rank, line, count, gap, 0, gap);
    }
  }
}

}  // namespace sort
