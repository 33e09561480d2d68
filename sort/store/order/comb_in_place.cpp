#include "sort/store/order/comb_in_place.h"

#include <cstddef>
#include <cstring>

#include "common/prefetch.h"

namespace sort {

namespace {

// Whether one of the eight bytes of `word` is zero.
bool holds_zero_byte(std::uint64_t word) {
  return ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
}

// Compares the keys at offsets `a` and `b` as unsigned bytes, each ending at its zero byte or at
// the end of the string space, whichever comes first: negative, zero or positive.
int compare_keys(const unsigned char* space, std::uint64_t size, std::uint64_t a, std::uint64_t b) {
  // Both keys go on unchecked for as many bytes as the further one has before the end; eight
  // bytes at a time while they agree and neither key ends among them.
  const std::uint64_t before_end = a < size && b < size ? size - std::max(a, b) : 0;
  std::uint64_t i = 0;
  for (; i + 8 <= before_end; i += 8) {
    std::uint64_t word_a = 0;
    std::uint64_t word_b = 0;
    std::memcpy(&word_a, space + a + i, 8);
    std::memcpy(&word_b, space + b + i, 8);
    if (word_a != word_b || holds_zero_byte(word_a)) break;
  }
  for (; i < before_end; ++i) {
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
                   const char* string_space, std::int64_t string_space_size, const KeyForm& keys) {
  const std::int64_t lines = entry_count / 2;
  if (lines < 2) return;  // the one pass compares nothing
  const auto* space = reinterpret_cast<const unsigned char*>(string_space);
  const std::uint64_t size =
      string_space_size > 0 ? static_cast<std::uint64_t>(string_space_size) : 0;
  if (keys.window) {
    LineTable view;
    view.string_space = string_space;
    view.string_space_size = string_space_size;
    view.keys = keys;
    const auto key_of = [&](const Entry* pair) {
      return key_view_of(view, WidePair{pair[0], pair[1]});
    };
    auto after = [&](const Entry* a, const Entry* b) {
      const int order = compare_key_views(key_of(a), key_of(b));
      return descending == 0 ? order > 0 : order < 0;
    };
    // A window key lies in its text.
    auto ahead = [&](const Entry* pair) {
      if (pair[0] < size) common::prefetch(space + pair[0]);
    };
    in_place::comb_pairs(table, lines, after, ahead);
    return;
  }
  auto after = [&](const Entry* a, const Entry* b) {
    const int order = compare_keys(space, size, a[1], b[1]);
    return descending == 0 ? order > 0 : order < 0;
  };
  // The keys lie all over the string space; each is asked for a few steps before it is read.
  auto ahead = [&](const Entry* pair) {
    if (pair[1] < size) common::prefetch(space + pair[1]);
  };
  in_place::comb_pairs(table, lines, after, ahead);
}

template void comb_in_place<std::uint32_t>(std::int64_t, std::int16_t, std::uint32_t*, const char*,
                                           std::int64_t, const KeyForm&);
template void comb_in_place<std::uint64_t>(std::int64_t, std::int16_t, std::uint64_t*, const char*,
                                           std::int64_t, const KeyForm&);

}  // namespace sort
