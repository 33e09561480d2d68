#include "sort/fields/field_transforms.h"

#include <array>
#include <cstring>

namespace sort {

namespace {

constexpr bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

char inverted(char c) {
  return static_cast<char>(255 - static_cast<unsigned char>(c));
}

// Writes a slot's new text straight into the slot, cutting at 81 characters. Used once all
// that is read of the old text has been taken out of it.
struct SlotFiller {
  char* text;
  int length = 0;

  void append(const char* part, std::int32_t count) {
    const std::int32_t room = kSlotCharacters - length;
    const std::int32_t n = count < room ? count : room;
    if (n <= 0) return;
    std::memcpy(text + length, part, static_cast<std::size_t>(n));
    length += n;
  }
  // Appends `count` copies of `c`; a count of 0 or less appends nothing.
  void append_repeated(char c, std::int32_t count) {
    const std::int32_t room = kSlotCharacters - length;
    const std::int32_t n = count < room ? count : room;
    if (n <= 0) return;
    std::memset(text + length, c, static_cast<std::size_t>(n));
    length += n;
  }
  void invert_from(int from) {
    for (int i = from; i < length; ++i) text[i] = inverted(text[i]);
  }
  void finish() { text[length] = '\0'; }
};

// What normalize_number makes of each byte of a number.
enum NumberByte : unsigned char { kDropped, kHexDigit, kSpace, kPoint, kMinus };

constexpr std::array<unsigned char, 256> kNumberBytes = [] {
  std::array<unsigned char, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    kinds[c] = is_hex_digit(static_cast<char>(c)) ? kHexDigit : kDropped;
  }
  kinds[' '] = kSpace;
  kinds['.'] = kPoint;
  kinds['-'] = kMinus;
  return kinds;
}();

unsigned char number_byte(char c) {
  return kNumberBytes[static_cast<unsigned char>(c)];
}

// The number of a field as normalize_number reads it: the sign, and the integer and fraction
// parts (only integer[0, integer_length) and fraction[0, fraction_length) are read).
struct NumberParts {
  char words[3][kSlotCharacters];
  const char* integer = "0";
  std::int32_t integer_length = 1;
  const char* fraction = "";
  std::int32_t fraction_length = 0;
  bool negative = false;
};

// One pass over the field. The first '.' counts as a space; only hexadecimal digits and spaces
// are kept (signs, commas, currency signs, other letters and further points go), and the first
// two words of what is kept, split at its spaces, are the integer and the fraction part. A '-'
// anywhere makes the number negative. Words after the second are read into words[2] and
// dropped.
void read_number(const FieldSlot& field, NumberParts& number) {
  const std::size_t length = slot_text(field).size();
  int word_length[2] = {0, 0};
  int part = 0;  // the word being read; 2 once both parts are complete
  char* word = number.words[0];
  int length_read = 0;
  bool point_seen = false;
  bool has_integer_part = true;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = field[i];
    unsigned char kind = number_byte(c);
    if (kind == kHexDigit) {
      word[length_read++] = c;
      continue;
    }
    if (kind == kPoint && !point_seen) {
      point_seen = true;
      // With no hexadecimal digit before the point there is no integer part.
      has_integer_part = i > 0 && number_byte(field[i - 1]) == kHexDigit;
      kind = kSpace;
    }
    if (kind == kSpace && length_read > 0) {
      if (part < 2) word_length[part++] = length_read;
      word = number.words[part];
      length_read = 0;
    } else if (kind == kMinus) {
      number.negative = true;
    }
  }
  if (part < 2) word_length[part] = length_read;
  if (has_integer_part) {
    number.integer = number.words[0];
    number.integer_length = word_length[0];
    number.fraction = number.words[1];
    number.fraction_length = word_length[1];
  } else {
    number.fraction = number.words[0];
    number.fraction_length = word_length[0];
  }
}

}  // namespace

void normalize_number(FieldSlot& field, std::int16_t width, std::int16_t decimals) {
  NumberParts number;
  read_number(field, number);

  // The old text has been read whole: the result is written over it. In 32 bits, so that no
  // width can wrap; the filler cuts the result at the slot.
  SlotFiller out{field.data()};
  out.append("+", 1);
  out.append_repeated('0', std::int32_t{width} - number.integer_length);
  out.append(number.integer, number.integer_length);
  if (number.negative) {
    out.invert_from(1);
    out.text[0] = ' ';
  }
  out.append(".", 1);
  const int fraction_start = out.length;
  out.append(number.fraction, number.fraction_length);
  out.append_repeated('0', std::int32_t{decimals} - number.fraction_length);
  if (number.negative) out.invert_from(fraction_start);
  out.finish();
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

std::size_t pad_with_spaces(FieldSlot& text, std::int32_t length) {
  // In place: spaces from the text's end up to `length`, cut at the slot's end.
  const std::size_t end = slot_text(text).size();
  const std::int32_t padded = length < kSlotCharacters ? length : kSlotCharacters;
  if (padded <= static_cast<std::int32_t>(end)) return end;
  std::memset(text.data() + end, ' ', static_cast<std::size_t>(padded) - end);
  text[static_cast<std::size_t>(padded)] = '\0';
  return static_cast<std::size_t>(padded);
}

}  // namespace sort
