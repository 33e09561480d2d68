// Integer reading on arbitrary text, in both number forms, checked against the C library's
// reading of the same text (the "C" locale has the same white space and number forms) with
// the value saturated at 32 bits.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/int_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz_support::check;

void check_form(const char* text, common::NumberForm form) {
  char* end = nullptr;
  errno = 0;
  long long expected = std::strtoll(text, &end, form == common::NumberForm::kLiteral ? 0 : 10);
  bool expected_read = end != text;
  if (expected > INT32_MAX) expected = INT32_MAX;
  if (expected < INT32_MIN) expected = INT32_MIN;

  const char* p = text;
  std::int32_t value = 12345;
  bool read = common::read_integer32(p, value, form);
  check(read == expected_read, "read or not read as the C library reads");
  if (read) {
    check(value == expected, "32-bit value");
    check(p == end, "stops where the number ends");
  } else {
    check(value == 12345, "the target keeps its value");
    check(p == text, "the position stays");
  }

  const char* q = text;
  std::int16_t small = -777;
  bool read16 = common::read_integer16(q, small, form);
  check(read16 == read, "16-bit read as the 32-bit read");
  check(q == p, "16-bit read stops at the same place");
  check(small == (read ? common::low_16_bits(value) : -777), "16-bit value is the low 16 bits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The text ends at its first zero byte, as an argument does; an allocation of exactly its
  // size lets the sanitizer see a read past it.
  auto text = std::make_unique<char[]>(size + 1);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  check_form(text.get(), common::NumberForm::kLiteral);
  check_form(text.get(), common::NumberForm::kDecimal);
  return 0;
}
