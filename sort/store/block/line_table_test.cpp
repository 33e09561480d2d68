#include "sort/store/block/line_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "tests/line_table_builder.h"

namespace {

std::string key_text(const sort::KeyView& key) {
  std::string bytes;
  for (std::size_t i = 0; i < key.length; ++i) bytes += static_cast<char>(sort::key_byte(key, i));
  return bytes;
}

TEST(UpperCaseTest, OnlyLettersAToZChange) {
  for (int c = 0; c < 256; ++c) {
    const int expected = c >= 'a' && c <= 'z' ? c - 32 : c;
    EXPECT_EQ(expected, sort::kUpperCase.of[c]) << c;
  }
}

// Every byte value at every place of a word, beside random neighbours: the word upper-cased at
// once is each of its bytes upper-cased.
TEST(UpperCaseTest, WordIsEachOfItsBytesUpperCased) {
  std::mt19937_64 random(811);
  for (int place = 0; place < 8; ++place) {
    for (int c = 0; c < 256; ++c) {
      for (int round = 0; round < 4; ++round) {
        std::uint64_t word = random();
        word &= ~(std::uint64_t{0xFF} << (8 * place));
        word |= std::uint64_t(c) << (8 * place);
        std::uint64_t expected = 0;
        for (int i = 0; i < 8; ++i) {
          const auto byte = static_cast<unsigned char>(word >> (8 * i));
          expected |= std::uint64_t{sort::kUpperCase.of[byte]} << (8 * i);
        }
        ASSERT_EQ(expected, sort::upper_case_word(word)) << std::hex << word;
      }
    }
  }
}

// A window key is read from its text: cut at the window, upper-cased unless the case is kept;
// a blank line's key, and every key outside window keys, is the one stored.
TEST(KeyViewTest, WindowKeysAreReadFromTheirTexts) {
  testing_support::LineTableBuilder builder;
  builder.add_window("Banana split");
  builder.add_blank(0, "\x01 \x01");
  builder.add_window("ab");
  builder.add_window("z\xE1{`@[");
  testing_support::BuiltTable built = builder.finish();
  sort::LineTable table = testing_support::table_view(built, built.entries.data());
  table.keys.window = true;
  table.keys.start = 0;
  table.keys.width = 133;
  table.keys.fold = true;
  EXPECT_EQ("BANANA SPLIT", key_text(sort::key_view(table, 0)));
  EXPECT_EQ("\x01 \x01", key_text(sort::key_view(table, 1)));
  EXPECT_EQ("AB", key_text(sort::key_view(table, 2)));
  EXPECT_EQ("Z\xE1{`@[", key_text(sort::key_view(table, 3)));
  EXPECT_EQ(0u, sort::text_length(table, 1));

  table.keys.fold = false;
  EXPECT_EQ("Banana split", key_text(sort::key_view(table, 0)));
  table.keys.start = 2;
  table.keys.width = 3;
  EXPECT_EQ("nan", key_text(sort::key_view(table, 0)));
  EXPECT_EQ("\x01 \x01", key_text(sort::key_view(table, 1)));  // stored: no window
  EXPECT_EQ("", key_text(sort::key_view(table, 2)));           // the window starts at its end
  table.keys.start = 40;
  EXPECT_EQ("", key_text(sort::key_view(table, 0)));
  EXPECT_EQ(0u, sort::key_view(table, 0).length);

  // Outside window keys every key is stored: the offset of line 0's key is line 1's text.
  table.keys.window = false;
  EXPECT_EQ("", key_text(sort::key_view(table, 0)));
}

TEST(KeyViewTest, ComparisonIsByUnsignedBytesWithPrefixesFirst) {
  const auto view = [](const char* bytes, bool fold) {
    return sort::KeyView{reinterpret_cast<const unsigned char*>(bytes), std::strlen(bytes), fold};
  };
  EXPECT_EQ(0, sort::compare_key_views(view("apple", true), view("APPLE", false)));
  EXPECT_LT(sort::compare_key_views(view("APPLE", false), view("apple", false)), 0);
  EXPECT_LT(sort::compare_key_views(view("AB", true), view("abc", true)), 0);
  EXPECT_GT(sort::compare_key_views(view("\x80", true), view("\x7F", true)), 0);
  EXPECT_LT(sort::compare_key_views(view("", false), view("\x01", false)), 0);
  EXPECT_GT(sort::compare_key_views(view("b", true), view("A", false)), 0);
  EXPECT_GT(sort::compare_key_views(view("`", true), view("a", true)), 0);  // ` 0x60, A 0x41
  EXPECT_GT(sort::compare_key_views(view("{", true), view("z", true)), 0);  // { is 0x7B
}

}  // namespace
