// The key lines of a run that shows its keys: each byte's shown form, and the setting that asks
// for them.
#include "sort/store/output/write_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace sort {
namespace {

std::string shown(unsigned byte) {
  char into[kShownByteChars];
  return std::string(into, show_key_byte(byte, into));
}

TEST(ShowKeyByte, PrintableBytesAsThemselvesAndEveryOtherInHexadecimal) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (unsigned byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    std::string expected;
    if (byte == '\\') {
      expected = "\\\\";
    } else if (byte >= 0x20 && byte <= 0x7E) {
      expected = std::string(1, static_cast<char>(byte));
    } else {
      expected = std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
    }
    EXPECT_EQ(expected, shown(byte));
  }
  // The edges of the printable range, spelled out.
  EXPECT_EQ("\\x1F", shown(0x1F));
  EXPECT_EQ(" ", shown(0x20));
  EXPECT_EQ("~", shown(0x7E));
  EXPECT_EQ("\\x7F", shown(0x7F));
  EXPECT_EQ("\\xE9", shown(0xE9));
  EXPECT_EQ("\\x00", shown(0x00));
}

TEST(ShowsKeys, OnlyTheValueKeys) {
  EXPECT_TRUE(shows_keys("keys"));
  for (const char* other : {"", "KEYS", "Keys", "key", "keys ", " keys", "1", "yes", "keys,x"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(shows_keys(other));
  }
  EXPECT_FALSE(shows_keys(nullptr));
}

}  // namespace
}  // namespace sort
