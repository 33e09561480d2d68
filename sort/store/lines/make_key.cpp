/*
 * Cuts the key window in place in the caller's work area, folds its case there, then either hands
 * the area on for a field composite or copies it to the key, padded when justified.
 */
#include "sort/store/lines/make_key.h"

#include <cstring>

#include "common/chars.h"

namespace sort {

std::int32_t make_key(const KeyWindow& window, const OptionState& options, FieldSlots& slots,
                      char* text, bool blank_line, char* key, int& too_long) {
  too_long = 0;
  const std::size_t length =
      window_length(window, ::strnlen(text, static_cast<std::size_t>(kLineBufferBytes - 1)));
  // Source and destination can overlap, which memcpy does not allow.
  if (window.start > 0) std::memmove(text, text + window.start, length);
  text[length] = '\0';
  if (!window.keep_case) common::upper_case(text, static_cast<int>(length));

  if (window.fields) {
    return compose_field_key(options, slots, text, blank_line, key, too_long);
  }

  std::size_t size = length;
  if (length < window.width && window.right_justify) {
    const std::size_t pad = window.width - length;
    std::memset(key, ' ', pad);
    std::memcpy(key + pad, text, length);
    size = window.width;
  } else if (length < window.width && window.left_justify) {
    // Leading white space goes only when the cut is short: with width 10, "  ABC" becomes "ABC"
    // and seven spaces, while "  ABCDEFGH" keeps its two.
    std::size_t skip = 0;
    while (skip < length && common::is_white_space(static_cast<unsigned char>(text[skip]))) ++skip;
    std::memcpy(key, text + skip, length - skip);
    std::memset(key + length - skip, ' ', window.width - (length - skip));
    size = window.width;
  } else {
    std::memcpy(key, text, length);
  }
  key[size] = '\0';
  return static_cast<std::int32_t>(size) + 1;
}

}  // namespace sort
