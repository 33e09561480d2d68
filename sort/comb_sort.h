// The comb sort of zarix: shrink factor 1.3, with the rule that a gap of 9 or 10 becomes 11.
// The order it gives lines with equal keys is part of the program's contract.
#pragma once

#include <cstdint>

namespace sort {

// The gap of the next pass: floor((10 g - 1) / 13), which is g / 1.3 truncated with 1.3 held as
// the nearest double; then 0 becomes 1, and 9 or 10 becomes 11.
inline std::int64_t next_comb_gap(std::int64_t gap) {
  std::int64_t next = gap > 0 ? (10 * gap - 1) / 13 : 0;
  if (next == 0) return 1;
  if (next == 9 || next == 10) return 11;
  return next;
}

// Orders the pairs of `table` (entry 2i: offset of line i's text, 2i+1: offset of its key in
// `string_space`) by key, comparing keys as unsigned bytes; ascending when `descending` is 0.
// `entry_count` is twice the number of lines. Works in place and allocates nothing. The table
// holds 32-bit entries, or 64-bit ones for a string space beyond 32-bit offsets.
void comb_sort(std::int64_t entry_count, std::int16_t descending, std::uint32_t* table,
               const char* string_space);
void comb_sort(std::int64_t entry_count, std::int16_t descending, std::uint64_t* table,
               const char* string_space);

}  // namespace sort
