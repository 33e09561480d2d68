#include "sort/fields/fields.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "common/chars.h"
#include "sort/fields/field_transforms.h"
#include "sort/fields/time_date.h"

namespace sort {

namespace {

// The option parser keeps every counter within its list; a counter beyond it would still
// index nothing outside the list.
int last_entry(std::int16_t last) {
  return std::min<int>(last, kListEntries - 1);
}

// A field index names a slot only from 0 to 7: a field number above 8 names none, and neither
// does the number -32768 (its index is 32767); option states made elsewhere may even hold
// negative indexes.
bool names_slot(std::int16_t index) {
  return index >= 0 && index < kSlotCount;
}

// Calls visit(position, slot) for each entry of `list`, up to its last used one, that names a
// slot: `position` is the entry's own place in the list, `slot` the field's slot index.
template <typename Visit>
void for_each_listed_slot(const FieldList& list, std::int16_t last, Visit visit) {
  for (int position = 0; position <= last_entry(last); ++position) {
    const std::int16_t slot = list[position];
    if (names_slot(slot)) visit(position, slot);
  }
}

// The number of leading slots that the options read: the slots of every listed field, and for
// a time field the next slot too. The words behind them need not be copied.
int slots_read(const OptionState& options) {
  int read = 0;
  const auto reading = [&read](int extra) {
    return [&read, extra](int, int slot) { read = std::max(read, slot + 1 + extra); };
  };
  for_each_listed_slot(options.sort_fields, options.field_last, reading(0));
  for_each_listed_slot(options.time_fields, options.time_last, reading(1));
  for_each_listed_slot(options.date_fields, options.date_last, reading(0));
  for_each_listed_slot(options.numeric_fields, options.numeric_last, reading(0));
  for_each_listed_slot(options.fold_fields, options.fold_last, reading(0));
  for_each_listed_slot(options.reverse_fields, options.reverse_last, reading(0));
  return std::min(read, kSlotCount);
}

// The bytes that end a word: the white space of common/chars.h, and the zero byte that ends the
// window text.
constexpr std::array<bool, 256> kWordEnds = [] {
  std::array<bool, 256> ends{};
  ends[0] = true;
  for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
    ends[static_cast<unsigned char>(c)] = true;
  }
  return ends;
}();

bool ends_word(char c) {
  return kWordEnds[static_cast<unsigned char>(c)];
}

// The first `read` words of the window text go into the slots, each cut at 81 characters; the
// other slots are left empty. The window text is zero-terminated within 134 characters.
void fill_slots(FieldSlots& slots, const char* window_text, int read) {
  for (FieldSlot& slot : slots.slot) slot[0] = '\0';
  const char* at = window_text;
  for (int k = 0; k < read; ++k) {
    while (*at != '\0' && ends_word(*at)) ++at;
    if (*at == '\0') break;
    const char* start = at;
    while (!ends_word(*at)) ++at;
    set_slot(slots.slot[k], std::string_view(start, static_cast<std::size_t>(at - start)));
  }
}

void transform_slots(const OptionState& options, FieldSlots& slots, bool blank_line) {
  const std::string_view year_text(
      options.current_year_text.data(),
      ::strnlen(options.current_year_text.data(), options.current_year_text.size()));

  for_each_listed_slot(options.time_fields, options.time_last, [&](int, int t) {
    if (blank_line) {
      set_slot(slots.slot[t], "00:00:00");
    } else {
      // The eighth slot has no next slot: its next field is empty.
      const std::string_view next = t + 1 < kSlotCount ? slot_text(slots.slot[t + 1]) : "";
      normalize_time(slots.slot[t], next);
    }
  });
  for_each_listed_slot(options.date_fields, options.date_last, [&](int, int e) {
    if (blank_line) {
      set_slot(slots.slot[e], "00000000");
    } else {
      normalize_date(slots.slot[e], options.date_order_flag, year_text);
    }
  });
  // The width and decimals belong to the entry's own position k in numeric_fields, not to the
  // field's position in sort_fields.
  for_each_listed_slot(options.numeric_fields, options.numeric_last, [&](int k, int n) {
    if (blank_line) {
      fill_blank_number(slots.slot[n], options.field_width[k], options.field_decimals[k]);
    } else {
      normalize_number(slots.slot[n], options.field_width[k], options.field_decimals[k]);
    }
  });
  for_each_listed_slot(options.fold_fields, options.fold_last, [&](int, int f) {
    FieldSlot& slot = slots.slot[f];
    common::upper_case(slot.data(), static_cast<int>(slot_text(slot).size()));
  });
  for_each_listed_slot(options.reverse_fields, options.reverse_last,
                       [&](int, int r) { invert_text(slots.slot[r]); });
}

}  // namespace

std::int32_t compose_field_key(const OptionState& options, FieldSlots& slots, char* window_text,
                               bool blank_line, char* key_position, int& too_long) {
  too_long = 0;
  fill_slots(slots, window_text, slots_read(options));
  transform_slots(options, slots, blank_line);

  // The running length counts every selected field, also those that did not fit, so once it
  // is past the limit every later field fails too; the key keeps what was appended before.
  std::int32_t running_length = 0;
  std::int32_t key_length = 0;
  FieldSlot no_slot;
  for (int i = 0; i <= last_entry(options.field_last); ++i) {
    const std::int16_t index = options.sort_fields[i];
    const std::int32_t padded_length =
        std::int32_t{options.field_width[i]} + options.field_decimals[i] + 1;
    // A field without a slot is its padding alone, each time it is selected.
    if (!names_slot(index)) no_slot[0] = '\0';
    FieldSlot& field = names_slot(index) ? slots.slot[index] : no_slot;
    const std::size_t length = pad_with_spaces(field, padded_length);

    running_length += static_cast<std::int32_t>(length);
    if (running_length > kLongestKey) {
      ++too_long;
      continue;
    }
    std::memcpy(key_position + key_length, field.data(), length);
    key_length = running_length;
  }
  key_position[key_length] = '\0';
  return key_length + 1;
}

void report_composite_too_long(OptionState& options, Console& console, int too_long) {
  for (int field = 0; field < too_long; ++field) {
    report_fatal(console, options,
                 "\nFATAL ERROR: COMPOSITE OF SELECTED FIELDS EXCEEDS MAX LINE LENGTH");
  }
}

}  // namespace sort
