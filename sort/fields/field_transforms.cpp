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

// What normalize_number makes of each byte of a number; the zero byte ends the field's text.
enum NumberByte : unsigned char { kDropped, kHexDigit, kSpace, kPoint, kMinus, kEnd };

constexpr std::array<unsigned char, 256> kNumberBytes = [] {
  std::array<unsigned char, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    kinds[c] = is_hex_digit(static_cast<char>(c)) ? kHexDigit : kDropped;
  }
  kinds['\0'] = kEnd;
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

// One pass over the field, up to its zero byte or its 81st character. The first '.' counts as
// a space; only hexadecimal digits and spaces are kept (signs, commas, currency signs, other
// letters and further points go), and the first two words of what is kept, split at its
// spaces, are the integer and the fraction part. A '-' anywhere makes the number negative.
// Words after the second are read into words[2] and dropped. The slot's last byte is made its
// zero byte first, so that the text ends there at the latest: the slot is rewritten after.
void read_number(FieldSlot& field, NumberParts& number) {
  field[kSlotCharacters] = '\0';
  int word_length[2] = {0, 0};
  int part = 0;  // the word being read; 2 once both parts are complete
  char* word = number.words[0];
  int length_read = 0;
  bool point_seen = false;
  bool has_integer_part = true;
  for (std::size_t i = 0;; ++i) {
    const char c = field[i];
    unsigned char kind = number_byte(c);
    if (kind == kHexDigit) {
      word[length_read++] = c;
      continue;
    }
    if (kind == kEnd) break;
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

// Appends `count` bytes of `part`, each XORed with `mask`, at text[length], cut at the slot's
// 81 characters; returns the new length.
int append_masked(char* text, int length, const char* part, std::int32_t count,
                  unsigned char mask) {
  const std::int32_t room = kSlotCharacters - length;
  const std::int32_t n = count < room ? count : room;
  for (std::int32_t i = 0; i < n; ++i) {
    text[length + i] = static_cast<char>(static_cast<unsigned char>(part[i]) ^ mask);
  }
  return n > 0 ? length + n : length;
}

// The new length after `count` bytes of padding, cut at the slot's 81 characters; the padding
// is already in place.
int padded_length(int length, std::int32_t count) {
  const std::int32_t room = kSlotCharacters - length;
  const std::int32_t n = count < room ? count : room;
  return n > 0 ? length + n : length;
}

}  // namespace

void normalize_number(FieldSlot& field, std::int16_t width, std::int16_t decimals) {
  NumberParts number;
  read_number(field, number);

  // The old text has been read whole: the result is written over it. A negative number's bytes
  // after the sign, but for the point, become 255 - b (b XOR 0xFF), its padding included: so the
  // padding is written first, over the whole slot, and the parts over it. In 32 bits, so that no
  // width can wrap; every part is cut at the slot.
  const unsigned char mask = number.negative ? 0xFF : 0;
  char* text = field.data();
  std::memset(text + 1, '0' ^ mask, kSlotCharacters - 1);
  text[0] = number.negative ? ' ' : '+';
  int length = padded_length(1, std::int32_t{width} - number.integer_length);
  length = append_masked(text, length, number.integer, number.integer_length, mask);
  const char point = '.';
  length = append_masked(text, length, &point, 1, 0);
  length = append_masked(text, length, number.fraction, number.fraction_length, mask);
  length = padded_length(length, std::int32_t{decimals} - number.fraction_length);
  text[length] = '\0';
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
