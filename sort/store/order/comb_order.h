// The sort that zarix runs: it writes exactly the order of comb_sort, equal keys included, in a
// fraction of the time. The keys are ranked once by a fast sort; when every key is distinct the
// ranked order is the only order a sort can give, otherwise the comb sort's own passes run on
// the ranks (see rank_comb.h). comb_sort stays the reference it is checked against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sort/store/block/line_table.h"
#include "sort/store/order/key_rank.h"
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

// The same sort in steps, for a caller that takes the lines in their order without the table
// being rewritten (the output).

// The order of the lines: position k holds the table's line
//   items[k].line                 where `items` is set and `reversed` is not,
//   items[lines - 1 - k].line     where both are set,
//   lines_at[k]                   where only `lines_at` is set,
//   k                             where neither is (the table's own order).
struct LineOrder {
  const RankItem* items = nullptr;
  bool reversed = false;
  const std::uint32_t* lines_at = nullptr;
};

// The bytes of the scratch for `lines` lines.
inline std::size_t sort_scratch_bytes(std::int64_t lines) {
  return static_cast<std::size_t>(lines) * kRankItemsPerLine * sizeof(RankItem);
}

// The scratch for `table` (of 2 lines or more) when the plan and the system allow it, else
// null: the table is then sorted in place (sort_in_place). Released with release_sort_scratch.
char* claim_sort_scratch(const LineTable& table, const SortPlan& plan);
void release_sort_scratch(const LineTable& table, char* scratch);

// The sort that needs no scratch: the table is left in the comb order.
void sort_in_place(const LineTable& table, std::int16_t descending);

// What the sort leaves in its scratch: the comb order of the lines, and a part of the scratch
// that it does not use, `free_bytes` at `free`, aligned for any value.
struct ScratchOrder {
  LineOrder order;
  char* free = nullptr;
  std::size_t free_bytes = 0;
};

// Finds the comb order of `table` (of 2 lines or more) in `scratch` (claim_sort_scratch),
// leaving the table as it is.
ScratchOrder order_in_scratch(const LineTable& table, std::int16_t descending, WorkPool& pool,
                              const SortPlan& plan, char* scratch);

// The second half of order_in_scratch, for a caller that ranked the keys itself: the first
// table.lines items of `scratch` hold the ranking (rank_keys), with `classes` distinct keys.
// Of the scratch it writes only the first 20 bytes a line: the last 4 bytes a line stay as
// they are.
ScratchOrder order_of_ranking(const LineTable& table, std::int16_t descending, WorkPool& pool,
                              const SortPlan& plan, char* scratch, std::uint32_t classes);

}  // namespace sort
