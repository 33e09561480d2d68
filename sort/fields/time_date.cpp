#include "sort/fields/time_date.h"

#include <charconv>
#include <cstdint>

#include "common/chars.h"
#include "common/int_reader.h"

namespace sort {

namespace {

enum class HalfDay { kNone, kAm, kPm };

bool holds(std::string_view text, char upper) {
  const char lower = static_cast<char>(upper + ('a' - 'A'));
  return text.find(upper) != std::string_view::npos || text.find(lower) != std::string_view::npos;
}

// 'p' anywhere in the field wins over 'a' anywhere; only then does the next word count.
HalfDay half_day(std::string_view field, std::string_view next_field) {
  if (holds(field, 'P')) return HalfDay::kPm;
  if (holds(field, 'A')) return HalfDay::kAm;
  if (!next_field.empty()) {
    if (next_field[0] == 'p' || next_field[0] == 'P') return HalfDay::kPm;
    if (next_field[0] == 'a' || next_field[0] == 'A') return HalfDay::kAm;
  }
  return HalfDay::kNone;
}

// A value below 10, negative ones too, gets a '0' in front; larger ones are written in full.
void append_time_value(SlotWriter& out, std::int32_t value) {
  if (value < 10) out.append("0");
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// A date part of one character gets a '0' in front; an empty part becomes "0".
void append_date_part(SlotWriter& out, std::string_view part) {
  if (part.size() < 2) out.append("0");
  out.append(part);
}

}  // namespace

void normalize_time(FieldSlot& field, std::string_view next_field) {
  const HalfDay indicator = half_day(slot_text(field), next_field);
  if (common::blank_out(field.data(), ':', 2) == 0) return;  // no colon: no number is read

  // Hour, minute and second, each set only when it was read: -1 is a value like any other.
  std::int16_t values[3] = {0, 0, 0};
  int values_read = 0;
  const char* position = field.data();
  while (values_read < 3) {
    std::int32_t value = 0;
    if (!common::read_integer32(position, value, common::NumberForm::kDecimal)) break;
    values[values_read++] = common::low_16_bits(value);
  }
  if (indicator == HalfDay::kNone || values_read < 2) return;

  std::int32_t hour = values[0];
  if (indicator == HalfDay::kPm && hour != 12) hour += 12;
  if (indicator == HalfDay::kAm && hour == 12) hour = 0;

  SlotWriter out;
  append_time_value(out, hour);
  append_time_value(out, values[1]);
  if (values_read == 3) {
    append_time_value(out, values[2]);
  } else {
    out.append("00");
  }
  out.store(field);
}

void normalize_date(FieldSlot& field, std::int16_t date_order_flag,
                    std::string_view current_year_text) {
  common::blank_out(field.data(), '-', 2);
  common::blank_out(field.data(), '/', 2);

  // The parts are views into the field; the result is built apart and replaces it at the end.
  const std::string_view text = slot_text(field);
  std::size_t position = 0;
  const std::string_view part_a = next_word(text, position);
  const std::string_view part_b = next_word(text, position);
  const std::string_view year = next_word(text, position);

  SlotWriter out;
  if (year.empty()) {
    out.append(current_year_text);
  } else {
    if (year.size() == 2) out.append(current_year_text.substr(0, 2));  // the current century
    out.append(year);
  }
  append_date_part(out, date_order_flag == 0 ? part_a : part_b);
  append_date_part(out, date_order_flag == 0 ? part_b : part_a);
  out.store(field);
}

}  // namespace sort
