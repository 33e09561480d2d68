// The sort and the output of zarix together: the lines of the table written in the order of
// comb_sort, taken straight from the order the sort leaves in its scratch, so that the table is
// not rewritten first. With more than one thread the output begins while the ranking's later
// pieces are still being sorted: the lines of the pieces in front are final as long as no key
// repeats in them. The output's buffers lie in a part of the scratch that the sort leaves
// free, so that they take no memory beside it. Without the scratch the table is sorted in
// place and written as it then stands.
#pragma once

#include <cstdint>

#include "platform/text_stream.h"
#include "sort/store/block/line_table.h"
#include "sort/store/order/sort_plan.h"
#include "sort/store/output/write_lines.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// Writes the lines of `table` as write_lines writes them once sort_in_comb_order has ordered
// the table, byte for byte, using the threads of `pool`. The table's pairs may be left in any
// order.
void write_in_comb_order(const LineTable& table, std::int16_t descending,
                         platform::TextOutput& output, WorkPool& pool, const SortPlan& plan = {},
                         const OutputLayout& layout = {});

}  // namespace sort
