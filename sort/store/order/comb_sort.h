// The comb sort of zarix: shrink factor 1.3, with the rule that a gap of 9 or 10 becomes 11.
// The order it gives lines with equal keys is part of the program's contract.
#pragma once

#include <cstdint>

namespace sort {

// The gap of the next pass: floor((10 g - 1) / 13), which is g / 1.3 truncated with 1.3 held as
// the nearest double; then 0 becomes 1, and 9 or 10 becomes 11. Formed from g / 13 and g % 13,
// so that no gap a 64-bit count can hold overflows.
inline std::int64_t next_comb_gap(std::int64_t gap) {
  std::int64_t next = 0;
  if (gap > 0) {
    const std::int64_t rest = gap % 13;
    // 10 g - 1 = 130 (g / 13) + 10 (g % 13) - 1, and 10 (g % 13) - 1 lies in -1 .. 119.
    next = 10 * (gap / 13) + (rest == 0 ? -1 : (10 * rest - 1) / 13);
  }
  if (next == 0) return 1;
  if (next == 9 || next == 10) return 11;
  return next;
}

// Orders the pairs of `table` (entry 2i: offset of line i's text, 2i+1: offset of its key in
// `string_space`) by key, comparing keys as unsigned bytes; ascending when `descending` is 0.
// `entry_count` is twice the number of lines. Works in place and allocates nothing. Defined for
// 32-bit and 64-bit entries.
template <typename Entry>
void comb_sort(std::int64_t entry_count, std::int16_t descending, Entry* table,
               const char* string_space);

extern template void comb_sort<std::uint32_t>(std::int64_t, std::int16_t, std::uint32_t*,
                                              const char*);
extern template void comb_sort<std::uint64_t>(std::int64_t, std::int16_t, std::uint64_t*,
                                              const char*);

}  // namespace sort
