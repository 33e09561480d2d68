// The output of the ordered lines: their texts written in the order that order_lines found,
// taken through it, so that the table is not rewritten. Where the order is handed over before
// it is complete, the output's threads sort the ranges of the ranking left between their writes
// and write the lines in front as soon as they are final, with the buffers in the share of the
// order's scratch kept for them; the order is then completed and the rest written.
#pragma once

#include "platform/text_stream.h"
#include "sort/store/order/ordered_lines.h"
#include "sort/store/output/line_writer.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// Writes the lines of `ordered` in its order to `output`, with the threads of `pool` (the pool
// the lines were ordered with), byte for byte as a loop that puts each text and layout.line_end
// in turn. Completes the order where it is not.
void write_ordered_lines(OrderedLines& ordered, platform::TextOutput& output, WorkPool& pool,
                         const OutputLayout& layout = {});

}  // namespace sort
