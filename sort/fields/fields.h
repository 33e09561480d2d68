// The field key of zarix: when fields are selected, the key of a line is a composite of the
// white-space separated words of its window text, each normalised, folded, inverted and padded.
#pragma once

#include <array>
#include <cstdint>

#include "sort/fields/field_slot.h"
#include "sort/state/limits.h"
#include "sort/state/messages.h"
#include "sort/state/option_state.h"

namespace sort {

constexpr int kSlotCount = 8;

// The field slots: slot k holds the (k+1)-th word of the current line's window text. They need
// no clearing: compose_field_key empties every slot before it fills any.
struct FieldSlots {
  std::array<FieldSlot, kSlotCount> slot;
};

// Makes the composite key of one line from `window_text` (zero-terminated, at most 134
// characters; may be changed) and writes it at `key_position`, which has room for 134
// characters and a zero byte. Returns the key's length plus one, and in `too_long` how many
// selected fields did not fit; it reports nothing and changes no option.
//
// The words of the window go into the slots (the first eight, each cut at 81 characters);
// then time, date, numeric, case fold and reverse transform the slots named in their lists,
// in that order; then the fields of sort_fields, each padded to width + decimals + 1, make
// the key, with no separator. A field that would take the key past 134 characters is left
// out and counted; every later field fails again and is counted too. A field index outside
// 0 to 7 (a field number above 8, or -32768) names no slot: no transform touches it and in
// the key it is its padding alone.
std::int32_t compose_field_key(const OptionState& options, FieldSlots& slots, char* window_text,
                               bool blank_line, char* key_position, int& too_long);

// Reports the COMPOSITE message (which sets stop_flag) once for each of `too_long` fields that
// did not fit.
void report_composite_too_long(OptionState& options, Console& console, int too_long);

}  // namespace sort
