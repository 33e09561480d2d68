#include "sort/store/output/write_ordered.h"

namespace sort {

namespace {

// The lines written while the order's ranges are sorted, with the writer's buffers in the
// memory the order keeps for the output until its release. Returns false, having sorted and
// written nothing, where that memory does not hold the buffers.
bool write_while_ordering(OrderedLines& ordered, platform::TextOutput& output, WorkPool& pool,
                          const OutputLayout& layout) {
  LineWriter writer(ordered.table(), output, pool.threads(), layout, ordered.lend_to_output(),
                    false);
  if (!writer.pipelined()) return false;
  writer.set_order(ordered.order());
  // Each thread writes or gathers where it can, else sorts the next range, else waits for
  // another thread's step.
  pool.run(static_cast<std::size_t>(pool.threads()), [&](std::size_t) {
    for (;;) {
      const std::uint32_t seen = writer.progress();
      if (writer.work(ordered.ready())) continue;
      if (ordered.sort_next_range()) {
        writer.note_progress();
        continue;
      }
      if (ordered.ranges_sorted() && writer.drained(ordered.ready())) return;
      writer.wait_for_progress(seen);
    }
  });
  if (writer.finished()) return true;  // every line is written, or a write error stopped it
  ordered.finish();
  writer.set_order(ordered.order());
  writer.finish(pool);
  return true;
}

}  // namespace

void write_ordered_lines(OrderedLines& ordered, platform::TextOutput& output, WorkPool& pool,
                         const OutputLayout& layout) {
  if (ordered.lines() == 0 || platform::write_error(output) != 0) return;
  if (!ordered.complete() && write_while_ordering(ordered, output, pool, layout)) return;
  ordered.finish();
  LineWriter writer(ordered.table(), output, pool.threads(), layout, ordered.lend_to_output());
  writer.set_order(ordered.order());
  writer.finish(pool);
}

}  // namespace sort
