// The filter pass of quilmard: reads a directory listing line by line and writes the lines
// that list files. Only the current line is held, in a buffer of 133 bytes (at most 132
// characters; a longer line comes back in pieces, each judged by its own characters). The read
// that meets the end of the input yields a line like any other, so an input that ends with a
// line feed gives one more, empty, line.
//
// Each line, in this order:
//   1. filtering 0: cut at cut_column and written.
//   2. strip_marker and a first character '!': the first 3 characters go (all of a shorter
//      line), and pass_id_line is switched on for the rest of the run.
//   3. ID line (position 2 a lower-case 'i') while pass_id_line: shortened by 14 characters
//      under shorten_id_line, written behind "! !" under mark_id_line; never cut or dropped.
//   4. Heading or summary line (position 0 a space, not a tab) or directory entry line
//      (position 13 '<'): dropped.
//   5. Anything else, the empty line included, is a file line: cut at cut_column and written.
// Cutting keeps the first cut_column characters; a negative cut_column leaves lines whole.
#pragma once

#include "dirclean/options.h"
#include "platform/text_stream.h"

namespace dirclean {

constexpr int kLineBytes = 132 + 1;  // the longest line and its zero byte

// Filters `input` to its end into `output` (output is not flushed).
void filter_listing(Options& options, platform::TextInput& input, platform::TextOutput& output);

}  // namespace dirclean
