#include "common/line_reader.h"

#include <cstring>

namespace common {

int read_text_line(LineReader& reader, char* buffer, int size) {
  const std::size_t limit = static_cast<std::size_t>(size - 1);
  std::size_t stored = 0;
  bool zero_possible = false;
  while (stored < limit && !reader.end_of_input) {
    platform::TextInput& input = *reader.input;
    if (!fill_input(input)) {
      reader.end_of_input = true;
      break;
    }
    const char* from = input.block.data() + input.pos;
    std::size_t available = input.end - input.pos;
    std::size_t want = limit - stored < available ? limit - stored : available;
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', want));
    std::size_t take = lf != nullptr ? static_cast<std::size_t>(lf - from) : want;
    std::memcpy(buffer + stored, from, take);
    zero_possible = zero_possible || input.block_has_zero;
    stored += take;
    input.pos += take;
    if (lf != nullptr) {
      ++input.pos;  // the line feed ends the line and is not stored
      break;
    }
  }
  buffer[stored] = '\0';
  // The text ends at its first zero byte; most blocks hold none.
  const void* zero = zero_possible ? std::memchr(buffer, '\0', stored) : nullptr;
  return static_cast<int>(zero != nullptr ? static_cast<const char*>(zero) - buffer : stored);
}

}  // namespace common
