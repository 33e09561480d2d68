#include "sort/fields/field_transforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sort {
namespace {

std::string number_of(const std::string& field, std::int16_t width = 3, std::int16_t decimals = 2) {
  FieldSlot slot{};
  set_slot(slot, field);
  normalize_number(slot, width, decimals);
  return std::string(slot_text(slot));
}

std::string inverted(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return out;
}

// Joins texts (and keeps GCC's -Wrestrict false positive on "literal" + string at bay).
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

// A negative result: a space, the inverted integer part, '.', the inverted fraction part.
std::string negative(const std::string& integer, const std::string& fraction) {
  return cat({" ", inverted(integer), ".", inverted(fraction)});
}

std::string inverted_slot(const std::string& field) {
  FieldSlot slot{};
  set_slot(slot, field);
  invert_text(slot);
  return std::string(slot_text(slot));
}

std::string padded(const std::string& field, std::int32_t length) {
  FieldSlot slot{};
  set_slot(slot, field);
  pad_with_spaces(slot, length);
  return std::string(slot_text(slot));
}

std::string blank_number(std::int16_t width, std::int16_t decimals) {
  FieldSlot slot{};
  set_slot(slot, "123");
  fill_blank_number(slot, width, decimals);
  return std::string(slot_text(slot));
}

// Keys compare as unsigned bytes.
bool sorts_before(const std::string& a, const std::string& b) {
  const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return order < 0 || (order == 0 && a.size() < b.size());
}

// The number transform step by step, as its rules read: the first point becomes a space, the
// field is reduced to its hexadecimal digits and spaces, the first two words of that are the
// parts, and the result is built piece by piece and cut at the slot. normalize_number takes
// the field in one pass; the two must agree on every field.
std::string plain_number(const std::string& field, std::int16_t width, std::int16_t decimals) {
  const auto is_hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  };
  std::string text = field.substr(0, std::min<std::size_t>(field.find('\0'), kSlotCharacters));
  bool has_integer_part = true;
  const std::size_t point = text.find('.');
  if (point != std::string::npos) {
    text[point] = ' ';
    has_integer_part = point > 0 && is_hex(text[point - 1]);
  }
  const bool negative = text.find('-') != std::string::npos;
  std::string reduced;
  for (char c : text) {
    if (is_hex(c) || c == ' ') reduced.push_back(c);
  }
  std::vector<std::string> words;
  std::size_t at = 0;
  while (words.size() < 2) {
    at = reduced.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    const std::size_t end = std::min(reduced.find(' ', at), reduced.size());
    words.push_back(reduced.substr(at, end - at));
    at = end;
  }
  words.resize(2);
  std::string integer = words[0];
  std::string fraction = words[1];
  if (!has_integer_part) {
    fraction = integer;
    integer = "0";
  }
  const auto invert = [](std::string& out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i) {
      out[i] = static_cast<char>(255 - static_cast<unsigned char>(out[i]));
    }
  };
  const auto zeros = [](std::int32_t count) {
    return std::string(static_cast<std::size_t>(std::clamp(count, 0, 200)), '0');
  };
  const auto cut = [](std::string& out) { out.resize(std::min<std::size_t>(out.size(), 81)); };
  std::string out = "+" + zeros(std::int32_t{width} - static_cast<std::int32_t>(integer.size()));
  out += integer;
  cut(out);
  if (negative) {
    invert(out, 1);
    out[0] = ' ';
  }
  out += ".";
  cut(out);
  const std::size_t fraction_start = out.size();
  out += fraction;
  out += zeros(std::int32_t{decimals} - static_cast<std::int32_t>(fraction.size()));
  cut(out);
  if (negative) invert(out, fraction_start);
  return out;
}

TEST(NormalizeNumber, AgreesWithThePlainStepsOnRandomFields) {
  std::mt19937 random(1213);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  static const char kBytes[] = "0123456789..--  aAfFgGxX,$+\t\x01\x80\xCF\xFF";
  for (int iteration = 0; iteration < 20000; ++iteration) {
    std::string field(static_cast<std::size_t>(pick(0, pick(0, 3) == 0 ? 100 : 14)), ' ');
    for (char& c : field) {
      c = pick(0, 9) == 0 ? static_cast<char>(pick(1, 255)) : kBytes[pick(0, sizeof kBytes - 2)];
    }
    const std::int16_t widths[] = {-1, 0, 3, 9, 12, 40, 79, 80, 81, 32767, -32768};
    const auto random_width = [&]() {
      return pick(0, 1) == 0 ? widths[pick(0, 10)] : static_cast<std::int16_t>(pick(0, 20));
    };
    const std::int16_t width = random_width();
    const std::int16_t decimals = width == -1 && pick(0, 1) == 0 ? -1 : random_width();
    SCOPED_TRACE("field '" + field + "' w " + std::to_string(width) + " d " +
                 std::to_string(decimals));
    ASSERT_EQ(plain_number(field, width, decimals), number_of(field, width, decimals));
  }
}

TEST(NormalizeNumber, WorkedExamples) {
  struct Case {
    const char* field;
    std::int16_t width;
    std::int16_t decimals;
    std::string expected;
  } cases[] = {
      {"12.5", 3, 2, "+012.50"},
      {"0", 3, 2, "+000.00"},
      {"", 3, 2, "+000.00"},
      {".5", 3, 2, "+000.50"},
      {"-.5", 3, 2, negative("000", "50")},
      {"12.", 3, 2, "+012.00"},
      {"1.2.3", 3, 2, "+001.23"},  // the second point goes, so the fraction is 23
      {"$1,234.56", 4, 2, "+1234.56"},
      {"1,000", 3, 2, "+1000.00"},
      {"12345.6", 3, 2, "+12345.60"},  // longer parts are kept whole
      {"1.2345", 3, 2, "+001.2345"},
      {"-12.5", 3, 2, " \xCF\xCE\xCD.\xCA\xCF"},
      {"12-", 3, 2, negative("012", "00")},
      {"1E5", 3, 2, "+1E5.00"},  // E is a hexadecimal digit
      {"1X5", 3, 2, "+015.00"},
      {"A.5", 3, 2, "+00A.50"},  // a hexadecimal digit before the point: an integer part
      // Lower-case digits too, as a kept case leaves them: a to f are kept, g is not.
      {"f", 3, 2, "+00f.00"},
      {"a.5", 3, 2, "+00a.50"},
      {"1g5.af", 3, 2, "+015.af"},
      {"X.5", 3, 2, "+000.50"},  // none: what follows the point is the fraction
      {"$.25", 3, 2, "+000.25"},
      // Without a width (-1 and -1) nothing is padded.
      {"12.5", -1, -1, "+12.5"},
      {"7", -1, -1, "+7."},
      {"", -1, -1, "+."},
      {"12.5", 0, 0, "+12.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " w " + std::to_string(c.width) + " d " +
                 std::to_string(c.decimals));
    EXPECT_EQ(c.expected, number_of(c.field, c.width, c.decimals));
  }
}

TEST(NormalizeNumber, ResultsSortInNumericOrder) {
  const std::vector<std::string> in_order = {"-100.5", "-10", "-5", "-1.5",  "-1.25",
                                             "-.5",    "0",   ".5", "1",     "1.25",
                                             "1.5",    "5",   "10", "99.99", "100"};
  for (std::size_t i = 1; i < in_order.size(); ++i) {
    SCOPED_TRACE(in_order[i - 1] + " < " + in_order[i]);
    EXPECT_TRUE(sorts_before(number_of(in_order[i - 1]), number_of(in_order[i])));
  }
}

TEST(NormalizeNumber, HugeWidthsAreCutAtTheSlot) {
  EXPECT_EQ(cat({"+", std::string(80, '0')}), number_of("12", 32767, 32767));
  EXPECT_EQ(cat({" ", std::string(80, '\xCF')}), number_of("-12", 32767, 0));
  EXPECT_EQ(cat({"+012.5", std::string(75, '0')}), number_of("12.5", 3, 32767));
  EXPECT_EQ(cat({"+", std::string(78, '0'), "12"}), number_of("12.5", 80, 0));
  const std::string digits(81, '9');
  EXPECT_EQ(cat({"+", digits.substr(0, 80)}), number_of(digits, 3, 2));
}

TEST(FillBlankNumber, WidthPlusDecimalsPlusTwoBytesOfOne) {
  EXPECT_EQ(std::string(7, '\x01'), blank_number(3, 2));
  EXPECT_EQ(std::string(9, '\x01'), blank_number(5, 2));
  EXPECT_EQ(std::string(4, '\x01'), blank_number(2, 0));
  EXPECT_EQ(std::string(1, '\x01'), blank_number(0, -1));
  EXPECT_EQ("", blank_number(-1, -1));
  // Summed in 32 bits (in 16 bits 32767 + 32767 + 2 would be 0), then cut at the slot.
  EXPECT_EQ(std::string(81, '\x01'), blank_number(32767, 32767));
  EXPECT_TRUE(sorts_before(blank_number(3, 2), number_of("-999.99")));
}

TEST(InvertText, EveryByteBecomesItsComplement) {
  EXPECT_EQ("\xBE\xBD", inverted_slot("AB"));
  EXPECT_EQ("", inverted_slot(""));
  for (int b = 1; b < 255; ++b) {
    SCOPED_TRACE(b);
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(std::string(1, static_cast<char>(255 - b)), inverted_slot(one));
  }
  // A byte 0xFF becomes the zero byte and ends the field there.
  EXPECT_EQ("\xBE", inverted_slot("A\xFF"
                                  "B"));
  EXPECT_EQ("", inverted_slot("\xFF"
                              "AB"));
}

TEST(InvertText, ReversesTheOrder) {
  EXPECT_TRUE(sorts_before(inverted_slot("AC"), inverted_slot("AB")));
  EXPECT_TRUE(sorts_before(inverted_slot("Z"), inverted_slot("A")));
  // A prefix still sorts first when padding or the end of the key follows it: the space and
  // the zero byte are below every inverted byte.
  FieldSlot ab{};
  set_slot(ab, "AB");
  invert_text(ab);
  pad_with_spaces(ab, 4);
  FieldSlot abc{};
  set_slot(abc, "ABC");
  invert_text(abc);
  pad_with_spaces(abc, 4);
  EXPECT_TRUE(sorts_before(std::string(slot_text(ab)), std::string(slot_text(abc))));
  EXPECT_TRUE(sorts_before(inverted_slot("AB"), inverted_slot("ABC")));
}

TEST(PadWithSpaces, PadsButNeverCuts) {
  struct Case {
    const char* text;
    std::int32_t length;
    std::string expected;
  } cases[] = {
      {"AB", 4, "AB  "},
      {"ABCDEF", 4, "ABCDEF"},
      {"AB", 2, "AB"},
      {"AB", -1, "AB"},
      {"AB", 0, "AB"},
      {"", 3, "   "},
      {"AB", 81, cat({"AB", std::string(79, ' ')})},
      // Padding stops at the slot's 81 characters.
      {"AB", 82, cat({"AB", std::string(79, ' ')})},
      {"AB", 65535, cat({"AB", std::string(79, ' ')})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.length));
    EXPECT_EQ(c.expected, padded(c.text, c.length));
  }
}

}  // namespace
}  // namespace sort
