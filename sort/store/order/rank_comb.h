// The comb sort's passes run on integer ranks in place of keys: the same gap sequence
// (next_comb_gap), the same pass order and the same exchange rule (a pair is exchanged only
// when the rank at the lower position is greater). Since a key's rank orders like the key, the
// lines end where comb_sort puts them.
//
// A pass of gap g touches g separate chains (positions c, c + g, c + 2g, ...), so the chains of
// a pass are shared out among threads; within a chain the pass goes from the front, as always.
// Once the gap is 1 it stays 1, and the passes of gap 1 come to the stable sort of the ranks as
// the last larger gap left them: one counting sort takes their place, so that however the ranks
// lie the whole costs a pass for each gap above 1 (about 50 at a million ranks) and the sort's
// sweeps, not a pass of gap 1 for each place a rank must travel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sort/store/order/sort_plan.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// The work words that comb_ranks needs for `count` ranks of `classes` values.
inline std::size_t comb_work_words(std::int32_t count, std::int32_t classes) {
  return static_cast<std::size_t>(count) + static_cast<std::size_t>(classes);
}

// Ranks to put in the comb's order: positions 0 to count - 1 of `rank`, each rank a number from
// 0 to classes - 1, each carrying its line in `line`; `work` holds comb_work_words(count,
// classes) words, used while the call lasts.
struct CombRanks {
  std::int32_t* rank;
  std::uint32_t* line;
  std::int32_t count;
  std::int32_t classes;
  std::uint32_t* work;
};

// Orders the ranks of `ranks`, moving each line along with its rank. The passes use the threads
// of `pool` when there are at least `shared_count` ranks (SortPlan::shared_rank_count).
// Returns the steps taken: the compare steps of the passes of gaps above 1, and one for each
// rank put in place by the sort that stands for the passes of gap 1.
std::int64_t comb_ranks(const CombRanks& ranks, WorkPool& pool,
                        std::int32_t shared_count = SortPlan{}.shared_rank_count);

}  // namespace sort
