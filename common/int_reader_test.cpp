/*
 * Tests the integer readers through a table of texts for the 16-bit form, a sweep over the
 * hexadecimal digits, and single cases for 32-bit saturation and the decimal form. Besides the
 * value, most checks look at where the text pointer ends up, since callers continue reading from
 * there.
 */
#include "common/int_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* text;
  bool read;
  int value;     // the 16-bit value read (or the target's unchanged value 77)
  int consumed;  // characters taken from the text
};

TEST(IntReaderTest, ReadsLiteralFormsIntoSixteenBits) {
  // Both the value and the position are checked on failure too: 77 must survive and nothing may be
  // consumed. In "- 5" the blank after the sign ends the attempt, as white space is skipped only
  // before it. The "\x80" literal is split so that the 5 does not join the escape.
  const Case cases[] = {
      {"12", true, 12, 2},
      {"08", true, 0, 1},
      {"09", true, 0, 1},
      {"010", true, 8, 3},
      {"0x1F", true, 31, 4},
      {"0X1f", true, 31, 4},
      {"0x", true, 0, 1},
      {"0xg", true, 0, 1},
      {"70000", true, 4464, 5},
      {"40000", true, -25536, 5},
      {"-4", true, -4, 2},
      {"+7", true, 7, 2},
      {"  \t 5x", true, 5, 5},
      {"12ab", true, 12, 2},
      {"-32768", true, -32768, 6},
      {"32768", true, -32768, 5},
      {"99999999999", true, -1, 11},
      {"-99999999999", true, 0, 12},
      {"", false, 77, 0},
      {"-", false, 77, 0},
      {"+", false, 77, 0},
      {"x", false, 77, 0},
      {"- 5", false, 77, 0},
      {"\x80"
       "5",
       false, 77, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    const char* p = c.text;
    std::int16_t value = 77;
    EXPECT_EQ(c.read, common::read_integer16(p, value));
    EXPECT_EQ(c.value, value);
    EXPECT_EQ(c.consumed, p - c.text);
  }
}

// Every hexadecimal digit in either case, right after the x (where it decides that the number
// is hexadecimal) and after another digit.
TEST(IntReaderTest, ReadsEveryHexadecimalDigitInEitherCase) {
  const std::string lower = "0123456789abcdef";
  const std::string upper = "0123456789ABCDEF";
  for (int value = 0; value < 16; ++value) {
    for (const char digit : {lower[value], upper[value]}) {
      for (const std::string& text : {std::string("0x") + digit, std::string("0x1") + digit}) {
        SCOPED_TRACE("text '" + text + "'");
        const char* p = text.c_str();
        std::int16_t read = 77;
        EXPECT_TRUE(common::read_integer16(p, read));
        // Three characters mean the digit stands alone after the x; otherwise a 1 precedes it and
        // adds 16, so "0x1f" gives 31.
        EXPECT_EQ(text.size() == 3 ? value : 16 + value, read);
        EXPECT_EQ(text.size(), static_cast<std::size_t>(p - text.c_str()));
      }
    }
  }
}

TEST(IntReaderTest, SaturatesAtThirtyTwoBitsOfItsSign) {
  const char* big = "4294967296";
  std::int32_t value = 0;
  ASSERT_TRUE(common::read_integer32(big, value));
  EXPECT_EQ(2147483647, value);
  const char* small = "-2147483649";
  ASSERT_TRUE(common::read_integer32(small, value));
  // Written as a subtraction because 2147483648 does not fit a 32-bit int before the minus sign is
  // applied.
  EXPECT_EQ(-2147483647 - 1, value);
  const char* hex = "0xFFFFFFFFFFFF";
  ASSERT_TRUE(common::read_integer32(hex, value));
  EXPECT_EQ(2147483647, value);
}

TEST(IntReaderTest, DecimalFormIgnoresLiteralPrefixes) {
  const char* text = "08:30";
  std::int32_t value = 0;
  // In the literal form the same text would read 0 and stop at the 8; the decimal form takes both
  // digits and stops at the colon.
  ASSERT_TRUE(common::read_integer32(text, value, common::NumberForm::kDecimal));
  EXPECT_EQ(8, value);
  EXPECT_EQ(':', *text);
  const char* hex = "0x1F";
  ASSERT_TRUE(common::read_integer32(hex, value, common::NumberForm::kDecimal));
  EXPECT_EQ(0, value);
  EXPECT_EQ('x', *hex);
}

}  // namespace
