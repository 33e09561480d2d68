// How the sort shares its work out among threads, and where it stops doing so. The run fills
// it with the rest of its resource plan; the values here suit every run, and tests make them
// small to reach every path.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sort/store/order/key_rank.h"

namespace sort {

struct SortPlan {
  // Lines for each thread that takes part in the sort: below twice this one thread sorts, since
  // a thread costs more than it saves.
  std::int32_t lines_per_thread = 32768;
  // Below this many ranks the comb's passes are over before the threads would have woken: one
  // thread runs them all. From it on, the passes of large gaps share their chains out (each
  // pass ends in a wait for the slowest thread), and the sweep of the small gaps gives each
  // thread a few neighbouring passes, each following the pass before as soon as it has gone
  // far enough.
  std::int32_t shared_rank_count = std::int32_t{1} << 18;
  // The ranking's sizes, which decide among other things which ranges all threads split.
  RankTuning ranking;
  // Whether the sort may claim its working memory (about 24 bytes a line) beside the block;
  // without it, it sorts in place.
  bool scratch = true;
  // Working memory of at most this many bytes is claimed without asking the system again: the
  // memory left when the run started already holds it beside the block and the buffers (0:
  // the system is always asked).
  std::int64_t scratch_known = 0;
};

// The threads worth using for `lines` lines, of the run's `threads`: fewer for small inputs.
inline int sort_threads(const SortPlan& plan, int threads, std::int64_t lines) {
  const std::int64_t worth = lines / std::max(plan.lines_per_thread, std::int32_t{1});
  return static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, worth)));
}

}  // namespace sort
