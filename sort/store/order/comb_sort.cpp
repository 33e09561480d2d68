/*
 * Sorts a table of offset pairs in place, comparing and exchanging pairs a shrinking gap apart,
 * then repeating at gap 1 until nothing moves.
 */
#include "sort/store/order/comb_sort.h"

#include <cstring>
#include <utility>

namespace sort {

template <typename Entry>
void comb_sort(std::int64_t entry_count, std::int16_t descending, Entry* table,
               const char* string_space) {
  const std::int64_t n = entry_count / 2;
  std::int64_t gap = n;
  for (;;) {
    // Shrunk before the first pass too: 20 lines start at gap 15.
    gap = next_comb_gap(gap);
    std::int64_t exchanges = 0;
    for (std::int64_t j = 0; j < n - gap; ++j) {
      Entry* low = table + 2 * j;
      Entry* high = table + 2 * (j + gap);
      // strcmp compares as unsigned bytes.
      int order = std::strcmp(string_space + low[1], string_space + high[1]);
      // Equal keys are not exchanged with each other; they change order only when an exchange with
      // a different key carries one past another.
      if (descending == 0 ? order > 0 : order < 0) {
        std::swap(low[0], high[0]);
        std::swap(low[1], high[1]);
        ++exchanges;
      }
    }
    // Only a quiet pass at gap 1 proves neighbours ordered; with 0 or 1 lines the first pass is
    // that one.
    if (exchanges == 0 && gap <= 1) return;
  }
}

template void comb_sort<std::uint32_t>(std::int64_t, std::int16_t, std::uint32_t*, const char*);
template void comb_sort<std::uint64_t>(std::int64_t, std::int16_t, std::uint64_t*, const char*);

}  // namespace sort
