// One field slot: a word of a line's window text, or what a transform made of it, at most 81
// characters and a zero byte.
//
// Every write into a slot goes through the helpers here, which cut at 81 characters. So no
// word, transform result or padding can run past a slot, whatever widths the command line
// gives (they go up to 32767), and every slot always ends with its zero byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/chars.h"

namespace sort {

constexpr int kSlotCharacters = 81;
constexpr int kSlotBytes = kSlotCharacters + 1;  // a word and its zero byte

using FieldSlot = std::array<char, kSlotBytes>;

// The text of a slot, up to its zero byte.
inline std::string_view slot_text(const FieldSlot& slot) {
  return {slot.data(), ::strnlen(slot.data(), kSlotCharacters)};
}

// Builds the new text of a slot apart from the slot itself (a transform reads its field while
// it writes the result), cutting at 81 characters.
struct SlotWriter {
  FieldSlot text;  // only text[0, length) is ever read: no need to clear it for every field
  int length = 0;

  void append(std::string_view part) {
    const std::size_t room = static_cast<std::size_t>(kSlotCharacters - length);
    const std::size_t count = part.size() < room ? part.size() : room;
    std::memcpy(text.data() + length, part.data(), count);
    length += static_cast<int>(count);
  }

  // Appends `count` copies of `c`; a count of 0 or less appends nothing.
  void append_repeated(char c, std::int32_t count) {
    const std::int32_t room = kSlotCharacters - length;
    const std::int32_t n = count < room ? count : room;
    for (std::int32_t i = 0; i < n; ++i) text[length++] = c;
  }

  // Replaces the text by what was built.
  void store(FieldSlot& slot) const {
    std::memcpy(slot.data(), text.data(), static_cast<std::size_t>(length));
    slot[length] = '\0';
  }
};

inline void set_slot(FieldSlot& slot, std::string_view text) {
  const std::size_t count =
      text.size() < static_cast<std::size_t>(kSlotCharacters) ? text.size() : kSlotCharacters;
  std::memmove(slot.data(), text.data(), count);  // the text may lie in the slot itself
  slot[count] = '\0';
}

// The next white-space separated word of `text` at or after `position`, which moves past it;
// an empty view when there is none. White space is exactly the six bytes of common/chars.h;
// bytes 0x80 to 0xFF belong to words.
inline std::string_view next_word(std::string_view text, std::size_t& position) {
  while (position < text.size() &&
         common::is_white_space(static_cast<unsigned char>(text[position]))) {
    ++position;
  }
  const std::size_t start = position;
  while (position < text.size() &&
         !common::is_white_space(static_cast<unsigned char>(text[position]))) {
    ++position;
  }
  return text.substr(start, position - start);
}

}  // namespace sort
