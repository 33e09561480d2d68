// The output of zarix: the texts of the sorted lines, in table order, each followed by the
// system's line end (a line feed, or carriage return and line feed on Windows).
//
// The threads of a pool gather the texts of consecutive stretches of the table into buffers of
// their own, while the stretches gathered in the round before are written, in order, by one of
// them: two sets of buffers take turns, so the buffers stay few and small whatever the input's
// size. No text is scanned for its end: a line's length comes from the table (see text_length_of).
// A table of one stretch goes through the output's own block instead, as does every table when
// the buffers cannot be claimed: the same bytes, without the threads.
// When the larger output goes to a pipe, the pipe is asked to hold more first (see enlarge_pipe).
// Writing stops at the first write error, which the output keeps for the caller to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "platform/text_stream.h"
#include "sort/store/block/line_table.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// The longest text a buffer is sized for: the line store keeps at most 134 characters a line.
constexpr std::size_t kLongestGatheredText = 134;

// How the output is cut up. The defaults suit every run; tests make the buffers tiny so that
// every edge of a stretch is met.
struct OutputLayout {
  std::size_t stretch_lines = 2048;  // lines gathered into one buffer (at least 1 is used)
  // The room of each buffer: a whole stretch of the longest texts with their line ends. The
  // lines of a stretch that find no room are written by the writer itself, after the buffer.
  std::size_t buffer_bytes = 2048 * (kLongestGatheredText + 2);
  std::string_view line_end = platform::kCrLfLineEnd ? "\r\n" : "\n";
};

// Writes the text of each line of `table`, in table order, each followed by layout.line_end,
// to `output`, using the threads of `pool`. The bytes written are exactly those of a loop that
// puts each text and its line end in turn.
void write_lines(const LineTable& table, platform::TextOutput& output, WorkPool& pool,
                 const OutputLayout& layout = {});

}  // namespace sort
