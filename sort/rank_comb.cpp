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

// The passes of gaps below this run together in one sweep over the ranks (see run_wave).
constexpr std::int32_t kWaveGap = 4096;
// Steps the first pass of a sweep takes before the later passes follow it.
constexpr std::int32_t kWaveStride = 2048;
// Passes of gap 1 run a few at a time: the comb ends after the first that exchanges nothing,
// and a pass of gap 1 after that one finds the ranks ascending and changes nothing.
constexpr int kGapOnePasses = 3;

// Steps j of a pass for `width` neighbouring chains at once: positions low[i] and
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

// Steps [from, to) of the pass of gap `gap` (16 or more), in order: a stretch of at most `gap`
// steps at a time has no step that depends on another.
void steps_wide(std::int32_t* rank, std::uint32_t* line, std::int32_t gap, std::int32_t from,
                std::int32_t to) {
  for (std::int32_t j = from; j < to; j += gap) {
    const std::int32_t width = std::min(gap, to - j);
    compare_rows(rank + j, rank + j + gap, line + j, line + j + gap, width);
  }
}

// The whole pass of gap `gap` over chains [first, last): row by row from the front.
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

// Steps [from, to) of the pass of a small gap (below the vector width), keeping what each chain
// carries forward in registers: a chain's pass moves its largest rank so far along, and every
// position it passes receives the smaller of the two; on equal ranks nothing is exchanged and
// the later one is carried on. What is carried goes back where it stands at the end, so that
// the ranks are as the plain steps leave them.
template <std::int32_t kGap>
void steps_small(std::int32_t* rank, std::uint32_t* line, std::int32_t from, std::int32_t to) {
  if (to <= from) return;
  std::int32_t carried[kGap];
  std::uint32_t carried_line[kGap];
  for (std::int32_t c = 0; c < kGap; ++c) {
    carried[c] = rank[from + c];
    carried_line[c] = line[from + c];
  }
  auto step = [&](std::int32_t c, std::int32_t at) {
    const std::int32_t next = rank[at + kGap];
    const std::uint32_t next_line = line[at + kGap];
    const bool exchange = carried[c] > next;
    rank[at] = exchange ? next : carried[c];
    line[at] = exchange ? next_line : carried_line[c];
    carried[c] = exchange ? carried[c] : next;
    carried_line[c] = exchange ? carried_line[c] : next_line;
  };
  std::int32_t row = from;
  for (; row + kGap <= to; row += kGap) {
    for (std::int32_t c = 0; c < kGap; ++c) step(c, row + c);
  }
  // The last, partial row; then chain c's carried rank stands one row further on for the
  // chains that took a step in it.
  const std::int32_t stepped = to - row;
  for (std::int32_t c = 0; c < stepped; ++c) step(c, row + c);
  for (std::int32_t c = 0; c < kGap; ++c) {
    const std::int32_t at = row + c + (c < stepped ? kGap : 0);
    rank[at] = carried[c];
    line[at] = carried_line[c];
  }
}

using SmallSteps = void (*)(std::int32_t*, std::uint32_t*, std::int32_t, std::int32_t);
constexpr std::int32_t kSmallGaps = 16;
constexpr SmallSteps kSmallSteps[kSmallGaps] = {
    nullptr,         nullptr,         steps_small<2>,  steps_small<3>,
    steps_small<4>,  steps_small<5>,  steps_small<6>,  steps_small<7>,
    steps_small<8>,  steps_small<9>,  steps_small<10>, steps_small<11>,
    steps_small<12>, steps_small<13>, steps_small<14>, steps_small<15>};

// The first k in [from, to) with rank[k] > rank[k + 1], or `to` when there is none. Blocks
// without such a pair are passed over without a branch for each position.
std::int32_t find_descent(const std::int32_t* rank, std::int32_t from, std::int32_t to) {
  constexpr std::int32_t kBlock = 32;
  std::int32_t k = from;
  for (; k + kBlock <= to; k += kBlock) {
    int found = 0;
    for (std::int32_t i = 0; i < kBlock; ++i) found |= rank[k + i] > rank[k + i + 1] ? 1 : 0;
    if (found != 0) break;
  }
  for (; k < to; ++k) {
    if (rank[k] > rank[k + 1]) return k;
  }
  return to;
}

// Steps [from, to) of a pass of gap 1. Where the ranks already ascend nothing is exchanged, so
// the steps look for the next descent, carry the rank found there forward past every smaller
// rank, and look on from where it came to rest. Returns whether a step exchanged.
bool steps_gap_one(std::int32_t* rank, std::uint32_t* line, std::int32_t from, std::int32_t to) {
  bool exchanged = false;
  for (;;) {
    const std::int32_t k = find_descent(rank, from, to);
    if (k >= to) return exchanged;
    exchanged = true;
    const std::int32_t carried = rank[k];
    const std::uint32_t carried_line = line[k];
    // Step next - 1 compares the carried rank with rank[next]; the last step allowed is to - 1.
    std::int32_t next = k + 1;
    while (next <= to && carried > rank[next]) {
      rank[next - 1] = rank[next];
      line[next - 1] = line[next];
      ++next;
    }
    rank[next - 1] = carried;
    line[next - 1] = carried_line;
    // Unless the steps ran out, the carried rank is not above rank[next]: that step exchanges
    // nothing, and the steps go on with rank[next] carried.
    from = next;
  }
}

// Steps [from, to) of a pass of gap `gap`, in order. Returns whether a step exchanged, for a
// pass of gap 1 (other passes report false).
bool run_steps(std::int32_t* rank, std::uint32_t* line, std::int32_t gap, std::int32_t from,
               std::int32_t to) {
  if (gap == 1) return steps_gap_one(rank, line, from, to);
  if (gap < kSmallGaps) {
    kSmallSteps[gap](rank, line, from, to);
  } else {
    steps_wide(rank, line, gap, from, to);
  }
  return false;
}

struct WavePass {
  std::int32_t gap = 0;
  std::int32_t next = 0;  // the next step to take
  std::int32_t end = 0;   // steps j < end take part: end = count - gap
  bool exchanged = false;
};

// Runs passes of decreasing (or equal) gaps together in one sweep, which keeps the ranks they
// touch in the processor's caches: the first pass goes ahead a stretch at a time, and each
// later pass follows as far as the pass before it has finished with the positions it needs.
// Step j of a pass of gap g reads positions j and j + g, so it may run once the pass before has
// taken its step j + g (after which it never touches positions up to there again); and the pass
// before never again reads a position that the later pass has written (below its own next step).
// So every pass sees the ranks exactly as when the passes run one after another.
void run_wave(std::int32_t* rank, std::uint32_t* line, WavePass* passes, int count) {
  for (;;) {
    bool done = true;
    for (int p = 0; p < count; ++p) {
      WavePass& pass = passes[p];
      std::int32_t limit = pass.end;
      if (p == 0) {
        limit = std::min(pass.end, pass.next + kWaveStride);
      } else if (passes[p - 1].next < passes[p - 1].end) {
        limit = std::min(pass.end, passes[p - 1].next - pass.gap);
      }
      if (limit > pass.next) {
        if (run_steps(rank, line, pass.gap, pass.next, limit)) pass.exchanged = true;
        pass.next = limit;
      }
      if (pass.next < pass.end) done = false;
    }
    if (done) return;
  }
}

}  // namespace

void comb_ranks(std::int32_t* rank, std::uint32_t* line, std::int32_t count, WorkPool& pool,
                std::int32_t shared_count) {
  if (count < 2) return;  // every pass compares nothing
  std::int32_t gap = count;
  // The passes of large gaps, one after another.
  while (next_comb_gap(gap) >= kWaveGap) {
    gap = next_comb_gap(gap);
    if (pool.threads() > 1 && count >= shared_count && gap >= kSharedGap &&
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
  // The rest of the gap sequence down to 1, then passes of gap 1 until one exchanges nothing.
  // The sum of the gaps below kWaveGap is under 4.4 times kWaveGap, so a sweep stays in cache.
  constexpr int kMostWavePasses = 64;  // 1.3 to the 64th is far above any gap
  WavePass passes[kMostWavePasses];
  int wave = 0;
  do {
    gap = next_comb_gap(gap);
    passes[wave++].gap = gap;
  } while (gap > 1);
  for (int extra = 1; extra < kGapOnePasses; ++extra) passes[wave++].gap = 1;
  for (;;) {
    for (int p = 0; p < wave; ++p) {
      passes[p].next = 0;
      passes[p].end = count - passes[p].gap;
      passes[p].exchanged = false;
    }
    run_wave(rank, line, passes, wave);
    for (int p = 0; p < wave; ++p) {
      if (passes[p].gap == 1 && !passes[p].exchanged) return;
    }
    // Every pass of gap 1 exchanged: more of them.
    wave = 0;
    for (int extra = 0; extra < kGapOnePasses; ++extra) passes[wave++].gap = 1;
  }
}

}  // namespace sort
