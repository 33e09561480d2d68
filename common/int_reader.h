// Integer reading, for the numbers in the arguments of both programs.
//
// After any white space one optional sign '+' or '-' is taken, then the digits of a number
// written like an integer literal: "0x" or "0X" and hexadecimal digits; else a leading "0" and
// octal digits; else decimal digits. Reading stops at the first character that cannot continue
// the number. Edge cases:
//   "08"      reads 0 and stops at the 8 (a leading 0 starts an octal number);
//   "0x"      not followed by a hexadecimal digit reads 0 and stops at the x;
//   "12ab"    reads 12 and stops at the a;
//   "", "-", "x"  read nothing: the target keeps its value and the text position stays.
// The value is accumulated in 32 bits, saturating at the largest value of its sign, so
// "99999999999" reads 2147483647 and "-99999999999" reads -2147483648. Callers that keep
// 16 bits take the low 16 bits: 70000 becomes 4464 and 40000 becomes -25536.
#pragma once

#include <cstdint>

namespace common {

enum class NumberForm { kLiteral, kDecimal };

// Reads one number from `text` onward. On success stores it in `value`, advances `text` past
// the number and returns true; otherwise changes neither and returns false.
bool read_integer32(const char*& text, std::int32_t& value, NumberForm form = NumberForm::kLiteral);

// The low 16 bits of a value, read as two's complement.
inline std::int16_t low_16_bits(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

// Reads one number into a 16-bit target (the low 16 bits of the 32-bit value).
bool read_integer16(const char*& text, std::int16_t& value, NumberForm form = NumberForm::kLiteral);

}  // namespace common
