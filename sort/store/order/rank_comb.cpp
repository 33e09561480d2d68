#include "sort/store/order/rank_comb.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

#include "sort/store/order/comb_sort.h"

namespace sort {

namespace {

// Passes of a gap this large share their chains out among the threads (when the ranks are
// many enough); each thread takes a block of neighbouring chains, so that it walks the same
// columns of every row of the pass.
constexpr std::int32_t kSharedGap = 512;
constexpr std::int32_t kLeastChainsPerBlock = 256;
constexpr std::int32_t kBlocksPerThread = 4;

// The passes of gaps below this run together in one sweep over the ranks (see sweep_passes).
constexpr std::int32_t kWaveGap = 4096;
// Steps the first pass of a sweep takes before the later passes follow it.
constexpr std::int32_t kWaveStride = 2048;
// Steps j of a pass for `width` neighbouring chains at once: positions low[i] and
// high[i] = low[i] + gap. The two rows of positions never overlap (width <= gap), so the loop
// runs in vector registers.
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

// Steps [from, to) of the pass of gap `gap` (16 or more), in order: of at most `gap`
// consecutive steps, none depends on another.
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

// Steps [from, to) of a pass of gap `gap` (2 or more), in order.
void run_steps(std::int32_t* rank, std::uint32_t* line, std::int32_t gap, std::int32_t from,
               std::int32_t to) {
  if (gap < kSmallGaps) {
    kSmallSteps[gap](rank, line, from, to);
  } else {
    steps_wide(rank, line, gap, from, to);
  }
}

constexpr int kMostWavePasses = 64;  // 1.3 to the 64th is far above any gap

struct WavePass {
  std::int32_t gap = 0;
  std::int32_t next = 0;  // the next step to take
  std::int32_t end = 0;   // steps j < end take part: end = count - gap
};

// Runs passes of decreasing gaps together in one sweep, which keeps the ranks they touch in the
// processor's caches: each pass goes ahead kWaveStride steps at a time, as far as the pass
// before it has finished with the positions it needs. Step j of a pass of gap g reads positions j
// and j + g, so it may run once the pass before has taken its step j + g (after which it never
// touches positions up to there again); and the pass before never again reads a position that
// the later pass has written (below its own next step). So every pass sees the ranks exactly
// as when the passes run one after another.
//
// This runs passes [first, last) of the sweep. When the passes are shared among threads, each
// takes neighbouring passes; the progress of the pass before `first`, run by another thread,
// is read from `published`, and this thread publishes that of its own last pass there. With
// first 0 and no `published`, one thread runs the whole sweep.
void sweep_passes(std::int32_t* rank, std::uint32_t* line, WavePass* passes, int first, int last,
                  std::atomic<std::int32_t>* published) {
  for (;;) {
    bool done = true;
    bool moved = false;
    for (int p = first; p < last; ++p) {
      WavePass& pass = passes[p];
      std::int32_t limit = std::min(pass.end, pass.next + kWaveStride);
      if (p > 0) {
        const std::int32_t before =
            p > first ? passes[p - 1].next : published[p - 1].load(std::memory_order_acquire);
        if (before < passes[p - 1].end) limit = std::min(limit, before - pass.gap);
      }
      if (limit > pass.next) {
        run_steps(rank, line, pass.gap, pass.next, limit);
        pass.next = limit;
        moved = true;
        if (published != nullptr && p == last - 1) {
          published[p].store(pass.next, std::memory_order_release);
        }
      }
      if (pass.next < pass.end) done = false;
    }
    if (done) return;
    if (!moved) std::this_thread::yield();  // the thread before has not gone far enough yet
  }
}

// The sweep shared among the threads: group g of `groups` takes neighbouring passes. A group
// waits only for groups of lower numbers, which the pool hands out first, so every wait ends.
void run_wave_shared(std::int32_t* rank, std::uint32_t* line, WavePass* passes, int count,
                     WorkPool& pool) {
  std::atomic<std::int32_t> published[kMostWavePasses];
  for (int p = 0; p < count; ++p) published[p].store(passes[p].next, std::memory_order_relaxed);
  const int groups = std::min(pool.threads(), count);
  pool.run(static_cast<std::size_t>(groups), [&](std::size_t group) {
    const int first = static_cast<int>(group) * count / groups;
    const int last = (static_cast<int>(group) + 1) * count / groups;
    sweep_passes(rank, line, passes, first, last, published);
  });
}

// What the passes of gap 1 leave: they exchange only neighbours whose ranks are strictly out of
// order, until one pass exchanges nothing, so equal ranks never pass each other and the ranks
// end ascending. That is the stable sort of the ranks as they stand, which a counting sort
// makes in two sweeps: `first` (classes words) counts each rank's lines and then holds where
// the next line of that rank goes; `placed` (count words) receives the lines in order.
void sort_ranks_stably(std::int32_t* rank, std::uint32_t* line, std::int32_t count,
                       std::int32_t classes, std::uint32_t* first, std::uint32_t* placed) {
  std::fill(first, first + classes, 0u);
  for (std::int32_t j = 0; j < count; ++j) ++first[rank[j]];
  std::uint32_t next = 0;
  for (std::int32_t r = 0; r < classes; ++r) {
    const std::uint32_t lines = first[r];
    first[r] = next;
    next += lines;
  }
  for (std::int32_t j = 0; j < count; ++j) placed[first[rank[j]]++] = line[j];
  std::copy(placed, placed + count, line);
  // first[r] now stands where rank r's lines end.
  std::int32_t at = 0;
  for (std::int32_t r = 0; r < classes; ++r) {
    const std::int32_t end = static_cast<std::int32_t>(first[r]);
    std::fill(rank + at, rank + end, r);
    at = end;
  }
}

}  // namespace

std::int64_t comb_ranks(const CombRanks& ranks, WorkPool& pool, std::int32_t shared_count) {
  std::int32_t* const rank = ranks.rank;
  std::uint32_t* const line = ranks.line;
  const std::int32_t count = ranks.count;
  if (count < 2) return 0;  // every pass compares nothing
  std::int64_t steps = 0;
  std::int32_t gap = count;
  // The passes of large gaps, one after another.
  while (next_comb_gap(gap) >= kWaveGap) {
    gap = static_cast<std::int32_t>(next_comb_gap(gap));
    steps += count - gap;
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
  // The rest of the gaps above 1 in one sweep. The sum of the gaps below kWaveGap is under 4.4
  // times kWaveGap, so a sweep stays in cache.
  WavePass passes[kMostWavePasses];
  int wave = 0;
  while (next_comb_gap(gap) > 1) {
    gap = static_cast<std::int32_t>(next_comb_gap(gap));
    passes[wave].gap = gap;
    passes[wave].end = count - gap;
    steps += count - gap;
    ++wave;
  }
  if (pool.threads() > 1 && count >= shared_count && wave > 1) {
    run_wave_shared(rank, line, passes, wave, pool);
  } else {
    sweep_passes(rank, line, passes, 0, wave, nullptr);
  }
  // Then the passes of gap 1, all of them at once.
  sort_ranks_stably(rank, line, count, ranks.classes, ranks.work, ranks.work + ranks.classes);
  return steps + count;
}

}  // namespace sort
