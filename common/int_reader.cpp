/*
 * Parses integers by scanning with a private pointer and storing the value and new position only
 * after a digit is found, so a failed read changes nothing. The 16-bit reader narrows the
 * saturated 32-bit result.
 */
#include "common/int_reader.h"

#include "common/chars.h"

namespace common {

namespace {

int digit_value(char c, int base) {
  // 99 exceeds either letter base, so a non-digit gives -1, as does '8' in base 8.
  int value = 99;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < base ? value : -1;
}

}  // namespace

bool read_integer32(const char*& text, std::int32_t& value, NumberForm form) {
  const char* p = text;
  while (is_white_space(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  int base = 10;
  if (form == NumberForm::kLiteral && *p == '0') {
    if ((p[1] == 'x' || p[1] == 'X') && digit_value(p[2], 16) >= 0) {
      base = 16;
      p += 2;
    } else {
      base = 8;  // the leading 0 is itself an octal digit
    }
  }
  if (digit_value(*p, base) < 0) return false;
  // Accumulate the magnitude in 64 bits, stopping once it can only saturate.
  const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
  std::int64_t magnitude = 0;
  for (int d; (d = digit_value(*p, base)) >= 0; ++p) {
    // Further digits are still consumed after saturation; skipping the arithmetic keeps a long
    // number from overflowing 64 bits.
    if (magnitude <= limit) magnitude = magnitude * base + d;
  }
  if (magnitude > limit) magnitude = limit;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  text = p;
  return true;
}

bool read_integer16(const char*& text, std::int16_t& value, NumberForm form) {
  std::int32_t wide = 0;
  if (!read_integer32(text, wide, form)) return false;
  // Saturation comes first: 99999999999 becomes 2147483647, whose low 16 bits read as -1.
  value = low_16_bits(wide);
  return true;
}

}  // namespace common
