#include "sort/store/output/write_sorted.h"

#include "sort/store/order/comb_order.h"

namespace sort {

void write_in_comb_order(const LineTable& table, std::int16_t descending,
                         platform::TextOutput& output, WorkPool& pool, const SortPlan& plan,
                         const OutputLayout& layout) {
  if (table.lines < 2) {
    write_lines(table, output, pool, layout);  // the one pass compares nothing
    return;
  }
  char* scratch = claim_sort_scratch(table, plan);
  if (scratch == nullptr) {
    sort_in_place(table, descending);
    write_lines(table, output, pool, layout);
    return;
  }
  const ScratchOrder found = order_in_scratch(table, descending, pool, plan, scratch);
  if (output.error == 0) {
    LineWriter writer(table, output, pool.threads(), layout, found.free, found.free_bytes);
    writer.set_order(found.order);
    writer.finish(pool);
  }
  release_sort_scratch(table, scratch);
}

}  // namespace sort
