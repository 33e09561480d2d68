// The table's pairs rewritten in the order that order_lines finds, as the comb sort would leave
// them, for the tests and fuzz targets that hold the order to the reference comb sort: the
// product never rewrites the table, its output takes the lines through the order. Nothing here
// includes the test framework.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "sort/store/block/line_table.h"
#include "sort/store/order/ordered_lines.h"
#include "sort/store/order/sort_plan.h"
#include "sort/store/pool/work_pool.h"

namespace testing_support {

// Orders the lines of `table` with the threads of `pool` and puts its pairs in that order.
inline void order_table(const sort::LineTable& table, std::int16_t descending, sort::WorkPool& pool,
                        const sort::SortPlan& plan = {}) {
  sort::OrderedLines ordered = sort::order_lines(table, descending, pool, plan);
  ordered.finish();
  sort::with_pairs(table, [&](auto* pairs) {
    using Pair = std::remove_pointer_t<decltype(pairs)>;
    const std::vector<Pair> before(pairs, pairs + ordered.lines());
    for (std::size_t k = 0; k < ordered.lines(); ++k) {
      std::memcpy(pairs + k, &before[ordered.order().line_at(k)], sizeof(Pair));
    }
  });
}

}  // namespace testing_support
