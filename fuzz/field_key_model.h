// A plain model of the composite field key, written out apart from sort/fields/fields.cpp, for the
// field-key fuzz target and the random field-key test: the first eight words of the window,
// each cut at 81 characters, folded and inverted as listed, then each selected field padded
// to its width and appended while the key stays within 134 characters. Time, date and numeric
// fields are not modelled: compare only keys of option states that name none of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sort/state/option_state.h"

namespace fuzz_support {

inline bool model_names_slot(std::int16_t index) {
  return index >= 0 && index < 8;
}

inline bool model_is_white_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The key of a line whose fields are only selected, folded and inverted; `failures` counts the
// fields that would take the key past 134 characters, each of which gets the COMPOSITE message.
inline std::string model_field_key(const sort::OptionState& o, const std::string& window,
                                   int& failures) {
  std::vector<std::string> slots(8);
  std::size_t at = 0;
  for (std::string& slot : slots) {
    while (at < window.size() && model_is_white_space(window[at])) ++at;
    const std::size_t start = at;
    while (at < window.size() && !model_is_white_space(window[at])) ++at;
    slot = window.substr(start, std::min<std::size_t>(at - start, 81));
  }
  for (int i = 0; i <= o.fold_last; ++i) {
    if (!model_names_slot(o.fold_fields[i])) continue;
    for (char& c : slots[o.fold_fields[i]]) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
  }
  for (int i = 0; i <= o.reverse_last; ++i) {
    if (!model_names_slot(o.reverse_fields[i])) continue;
    std::string& slot = slots[o.reverse_fields[i]];
    for (char& c : slot) c = static_cast<char>(255 - static_cast<unsigned char>(c));
    slot = slot.substr(0, slot.find('\0'));  // an inverted 0xFF ends the field
  }
  std::string key;
  std::int64_t running = 0;
  failures = 0;
  for (int i = 0; i <= o.field_last; ++i) {
    const std::int32_t padded = std::int32_t{o.field_width[i]} + o.field_decimals[i] + 1;
    const std::size_t room = static_cast<std::size_t>(std::clamp(padded, 0, 81));
    std::string spaces;
    std::string& field = model_names_slot(o.sort_fields[i]) ? slots[o.sort_fields[i]] : spaces;
    if (field.size() < room) field.append(room - field.size(), ' ');
    running += static_cast<std::int64_t>(field.size());
    if (i > 0 && running > 134) {
      ++failures;
    } else {
      key += field;
    }
  }
  return key;
}

}  // namespace fuzz_support
