/*
 * Sorts the offset pairs by repeated passes over a shrinking gap, moving both halves of a pair
 * together so that each text keeps its key.
 */
#include "sort/comb_sort.h"

#include <cstring>
#include <utility>

namespace sort {

void comb_sort(std::int32_t entry_count, std::int16_t descending, std::uint32_t* table,
               const char* string_space) {
  const std::int32_t n = entry_count / 2;
  std::int32_t gap = n;
  for (;;) {
    gap = next_comb_gap(gap);
    std::int32_t exchanges = 0;
    for (std::int32_t j = 0; j < n - gap; ++j) {
      std::uint32_t* low = table + 2 * j;
      std::uint32_t* high = table + 2 * (j + gap);
      // strcmp compares as unsigned bytes.
      int order = std::strcmp(string_space + low[1], string_space + high[1]);
      // Equal keys stay put; exchanging them would keep the passes at gap 1 from ending.
      if (descending == 0 ? order > 0 : order < 0) {
        std::swap(low[0], high[0]);
        std::swap(low[1], high[1]);
        ++exchanges;
      }
    }
    // Below two lines the first pass compares nothing and returns here.
    if (exchanges == 0 && gap <= 1) return;
  }
}

}  // namespace sort
