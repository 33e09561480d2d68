#include "sort/comb_in_place.h"

#include <cstddef>

namespace sort {

namespace {

// Compares the keys at offsets `a` and `b` as unsigned bytes, each ending at its zero byte or at
// the end of the string space, whichever comes first: negative, zero or positive.
int compare_keys(const unsigned char* space, std::uint64_t size, std::uint64_t a, std::uint64_t b) {
  // Both keys go on unchecked for as many bytes as the further one has before the end.
  const std::uint64_t room = a < size && b < size ? size - std::max(a, b) : 0;
  std::uint64_t i = 0;
  for (; i < room; ++i) {
    const unsigned byte_a = space[a + i];
    const unsigned byte_b = space[b + i];
    if (byte_a != byte_b) return byte_a < byte_b ? -1 : 1;
    if (byte_a == 0) return 0;
  }
  for (;; ++i) {
    const unsigned byte_a = a + i < size ? space[a + i] : 0;
    const unsigned byte_b = b + i < size ? space[b + i] : 0;
    if (byte_a != byte_b) return byte_a < byte_b ? -1 : 1;
    if (byte_a == 0) return 0;
  }
}

}  // namespace

template <typename Entry>
void comb_in_place(std::int64_t entry_count, std::int16_t descending, Entry* table,
                   const char* string_space, std::int64_t string_space_size) {
  const std::int64_t lines = entry_count / 2;
  if (lines < 2) return;  // the one pass compares nothing
  const auto* space = reinterpret_cast<const unsigned char*>(string_space);
  const std::uint64_t size =
      string_space_size > 0 ? static_cast<std::uint64_t>(string_space_size) : 0;
  auto after = [&](const Entry* a, const Entry* b) {
    const int order = compare_keys(space, size, a[1], b[1]);
    return descending == 0 ? order > 0 : order < 0;
  };
  in_place::comb_pairs(table, lines, after);
}

template void comb_in_place<std::uint32_t>(std::int64_t, std::int16_t, std::uint32_t*, const char*,
                                           std::int64_t);
template void comb_in_place<std::uint64_t>(std::int64_t, std::int16_t, std::uint64_t*, const char*,
                                           std::int64_t);

}  // namespace sort
