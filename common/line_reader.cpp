/*
 * Joins as many takes from the input as one line needs, then cuts the text at its first zero byte.
 */
#include "common/line_reader.h"

#include <cstring>

namespace common {

int read_text_line(LineReader& reader, char* buffer, int size) {
  // One byte stays free for the closing zero; with size 1 nothing is read.
  const std::size_t limit = static_cast<std::size_t>(size - 1);
  std::size_t stored = 0;
  bool zero_possible = false;
  while (stored < limit && !reader.end_of_input) {
    const platform::TakenBytes got =
        platform::take_line_bytes(*reader.input, buffer + stored, limit - stored);
    if (got.input_ended) {
      reader.end_of_input = true;
      break;
    }
    stored += got.length;
    zero_possible = zero_possible || got.may_hold_zero;
    if (got.line_ended) break;
  }
  buffer[stored] = '\0';
  // The text ends at its first zero byte; most inputs hold none.
  const void* zero = zero_possible ? std::memchr(buffer, '\0', stored) : nullptr;
  // For "ab\0cd\n", `stored` is 5 but 2 is returned.
  return static_cast<int>(zero != nullptr ? static_cast<const char*>(zero) - buffer : stored);
}

}  // namespace common
