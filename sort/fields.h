// The field key of zarix: when fields are selected, the key of a line is a composite of the
// white-space separated words of its window text, each normalised, folded, inverted and padded.
#pragma once

#include <array>
#include <cstdint>

#include "sort/messages.h"
#include "sort/option_state.h"

namespace sort {

constexpr int kSlotCharacters = 81;
constexpr int kSlotBytes = kSlotCharacters + 1;  // a word and its zero byte
constexpr int kSlotCount = 8;

// The field slots: slot k holds the (k+1)-th word of the current line's window text.
struct FieldSlots {
  std::array<std::array<char, kSlotBytes>, kSlotCount> slot{};
};

// Makes the composite key of one line from `window_text` (zero-terminated, at most 134
// characters; may be changed) and writes it at `key_position`, which has room for 134
// characters and a zero byte. Returns the key's length plus one. May set stop_flag (composite
// too long), with its message.
std::int32_t build_field_key(OptionState& options, Console& console, FieldSlots& slots,
                             char* window_text, bool blank_line, char* key_position);

}  // namespace sort
