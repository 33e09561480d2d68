/*
 * Checks the character helpers against rules spelled out in the tests, running through all 256
 * byte values except in the short sample text.
 */
#include "common/chars.h"

#include <gtest/gtest.h>

namespace {

TEST(CharsTest, WhiteSpaceIsExactlyTheSixBytes) {
  // An int counter can reach 256; an unsigned char would wrap to 0 and loop forever.
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    bool expected = i == ' ' || i == '\t' || i == '\n' || i == '\v' || i == '\f' || i == '\r';
    EXPECT_EQ(expected, common::is_white_space(static_cast<unsigned char>(i)));
  }
}

TEST(CharsTest, UpperCasingOfSomeBytes) {
  // The literal is split because the \xff escape would otherwise take 0 and 9 as further
  // hexadecimal digits.
  char text[] =
      "az AZ@[`{\xe0\xff"
      "09";
  common::upper_case(text, static_cast<int>(sizeof text - 1));
  EXPECT_STREQ(
      "AZ AZ@[`{\xe0\xff"
      "09",
      text);
}

TEST(CharsTest, UpperCasingChangesOnlyLowerCaseLetters) {
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    char c = static_cast<char>(i);
    char expected = (i >= 'a' && i <= 'z') ? static_cast<char>(i - 32) : c;
    EXPECT_EQ(expected, common::to_upper(c));
  }
}

TEST(CharsTest, UpperCasingCopyMatchesTheByteRuleForEveryByte) {
  char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  char copy[256];
  common::upper_case_copy(copy, all, sizeof all);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(common::to_upper(all[i]), copy[i]);
  }
}

}  // namespace
