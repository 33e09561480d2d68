#include "sort/field_transforms.h"

#include <cstring>

namespace sort {

namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

char inverted(char c) {
  return static_cast<char>(255 - static_cast<unsigned char>(c));
}

void invert_range(SlotWriter& out, int from) {
  for (int i = from; i < out.length; ++i) out.text[i] = inverted(out.text[i]);
}

}  // namespace

void normalize_number(FieldSlot& field, std::int16_t width, std::int16_t decimals) {
  const std::string_view text = slot_text(field);

  bool has_integer_part = true;
  const std::size_t point = text.find('.');
  if (point != std::string_view::npos) {
    field[point] = ' ';
    has_integer_part = point > 0 && is_hex_digit(field[point - 1]);
  }
  const bool negative = text.find('-') != std::string_view::npos;

  // Only hexadecimal digits and spaces are kept: signs, commas, currency signs, other letters
  // and further points go.
  FieldSlot reduced;  // only reduced[0, reduced_length) is read
  std::size_t reduced_length = 0;
  for (char c : text) {
    if (is_hex_digit(c) || c == ' ') reduced[reduced_length++] = c;
  }
  const std::string_view digits(reduced.data(), reduced_length);
  std::size_t position = 0;
  std::string_view integer = next_word(digits, position);
  std::string_view fraction = next_word(digits, position);
  if (!has_integer_part) {
    fraction = integer;
    integer = "0";
  }

  // In 32 bits, so that no width can wrap; the writer cuts the result at the slot.
  const std::int32_t integer_length = static_cast<std::int32_t>(integer.size());
  const std::int32_t fraction_length = static_cast<std::int32_t>(fraction.size());
  SlotWriter out;
  out.append("+");
  out.append_repeated('0', std::int32_t{width} - integer_length);
  out.append(integer);
  if (negative) {
    invert_range(out, 1);
    out.text[0] = ' ';
  }
  out.append(".");
  const int fraction_start = out.length;
  out.append(fraction);
  out.append_repeated('0', std::int32_t{decimals} - fraction_length);
  if (negative) invert_range(out, fraction_start);
  out.store(field);
}

void fill_blank_number(FieldSlot& field, std::int16_t width, std::int16_t decimals) {
  SlotWriter out;
  out.append_repeated('\x01', std::int32_t{width} + decimals + 2);
  out.store(field);
}

void invert_text(FieldSlot& field) {
  const std::size_t length = slot_text(field).size();
  for (std::size_t i = 0; i < length; ++i) field[i] = inverted(field[i]);
}

void pad_with_spaces(FieldSlot& text, std::int32_t length) {
  // In place: spaces from the text's end up to `length`, cut at the slot's end.
  const std::int32_t end = static_cast<std::int32_t>(slot_text(text).size());
  const std::int32_t padded = length < kSlotCharacters ? length : kSlotCharacters;
  if (padded <= end) return;
  std::memset(text.data() + end, ' ', static_cast<std::size_t>(padded - end));
  text[padded] = '\0';
}

}  // namespace sort
