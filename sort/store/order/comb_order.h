// The sort that zarix runs: it writes exactly the order of comb_sort, equal keys included, in a
// fraction of the time. The keys are ranked once by a fast sort; when every key is distinct the
// ranked order is the only order a sort can give, otherwise the comb sort's own passes run on
// the ranks (see rank_comb.h). comb_sort stays the reference it is checked against.
#pragma once

#include <cstdint>

#include "sort/store/block/line_table.h"
#include "sort/store/order/sort_plan.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// Orders the pairs of `table` exactly as comb_sort does. No key byte at or past
// table.string_space_size is read. Uses the threads of `pool` and one scratch block of about
// 24 bytes a line, claimed and released here; when the block cannot be claimed (or the plan
// allows none), sorts in place with comb_in_place. Nothing it claims can end the run: where a
// smaller claim is refused, the part of the sort that needed it takes a path that needs none.
void sort_in_comb_order(const LineTable& table, std::int16_t descending, WorkPool& pool,
                        const SortPlan& plan = {});

}  // namespace sort
