/*
 * Prints sorted lines with their keys for reading. The writer completes the order, then walks it
 * by position, putting each line's text and then its key, escaped byte by byte through a stack
 * buffer.
 */
#include "sort/store/output/write_keys.h"

#include <cstring>
#include <string_view>

#include "sort/store/block/line_table.h"

namespace sort {

bool shows_keys(const char* text) {
  return text != nullptr && std::strcmp(text, "keys") == 0;
}

std::size_t show_key_byte(unsigned byte, char* into) {
  // Tested before the printable range, which contains the backslash (0x5C); otherwise a literal
  // one would look like the start of an escape.
  if (byte == '\\') {
    into[0] = '\\';
    into[1] = '\\';
    return 2;
  }
  if (byte >= 0x20 && byte <= 0x7E) {
    into[0] = static_cast<char>(byte);
    return 1;
  }
  constexpr char kDigits[] = "0123456789ABCDEF";
  into[0] = '\\';
  into[1] = 'x';
  // High half first: 0xE9 gives E, then 9.
  into[2] = kDigits[(byte >> 4) & 0xF];
  into[3] = kDigits[byte & 0xF];
  return 4;
}

namespace {

// The key line of `key`, through a small buffer that is written out whenever it fills, so that
// a key of any length fits.
void put_key_line(const KeyView& key, platform::TextOutput& output) {
  constexpr std::size_t kBufferChars = 256;
  char buffer[kBufferChars];
  std::size_t used = 0;
  platform::put_untranslated(output, "key: ");
  for (std::size_t i = 0; i < key.length; ++i) {
    // A shown byte may take four chars: with 253 used only three remain, so the buffer is written
    // out first.
    if (kBufferChars - used < kShownByteChars) {
      platform::put_untranslated(output, std::string_view(buffer, used));
      used = 0;
    }
    used += show_key_byte(key_byte(key, i), buffer + used);
  }
  platform::put_untranslated(output, std::string_view(buffer, used));
  platform::put_text(output, "\n");
}

}  // namespace

void write_lines_with_keys(OrderedLines& ordered, platform::TextOutput& output) {
  ordered.finish();
  const LineTable& table = ordered.table();
  for (std::size_t k = 0; k < ordered.lines() && platform::write_error(output) == 0; ++k) {
    // `k` is a position in the order; `line` indexes the table, for both text and key.
    const std::size_t line = ordered.order().line_at(k);
    platform::put_untranslated(output,
                               std::string_view(line_text(table, line), text_length(table, line)));
    platform::put_text(output, "\n");
    put_key_line(key_view(table, line), output);
  }
}

}  // namespace sort
