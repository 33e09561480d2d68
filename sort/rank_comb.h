// The comb sort's passes run on integer ranks in place of keys: the same gap sequence
// (next_comb_gap), the same pass order and the same exchange rule (a pair is exchanged only
// when the rank at the lower position is greater), ending after a pass of gap 1 without an
// exchange. Since a key's rank orders like the key, the lines end where comb_sort puts them.
//
// A pass of gap g touches g separate chains (positions c, c + g, c + 2g, ...), so the chains of
// a pass are shared out among threads; within a chain the pass goes from the front, as always.
#pragma once

#include <cstdint>

#include "sort/work_pool.h"

namespace sort {

// Below this many ranks a pass is over before the threads would have woken: one thread runs
// them all. (Each pass ends in a wait for the slowest thread.)
constexpr std::int32_t kSharedRankCount = std::int32_t{1} << 22;

// Orders positions 0 to count - 1 of `rank`, moving `line` along with it. The passes use the
// threads of `pool` when there are at least `shared_count` ranks.
void comb_ranks(std::int32_t* rank, std::uint32_t* line, std::int32_t count, WorkPool& pool,
                std::int32_t shared_count = kSharedRankCount);

}  // namespace sort
