// The options of quilmard: the one record that the argument pass fills and the filter pass
// reads. Flags hold 0 (off) or -1 (on). They are fixed when the argument pass ends, except
// pass_id_line, which the first marker removal of the filter pass switches on for good.
#pragma once

#include <cstdint>

namespace dirclean {

struct Options {
  std::int16_t stop_run = 0;         // -1: help shown or an option rejected; no input is read
  std::int16_t filtering = -1;       // -1: the filter rules apply; 0: lines are only cut
  std::int16_t pass_id_line = 0;     // -1: ID lines are written
  std::int16_t mark_id_line = 0;     // -1: an ID line is written behind the marker "! !"
  std::int16_t strip_marker = 0;     // -1: a line that begins with '!' loses 3 characters
  std::int16_t shorten_id_line = 0;  // -1: an ID line loses its first 14 characters
  std::int16_t cut_column = 132;     // written lines keep at most this many characters
};

}  // namespace dirclean
