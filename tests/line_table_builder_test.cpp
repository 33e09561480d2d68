/*
 * Checks by hand-worked bytes and offsets the layout of the in-memory line tables. Each test fills
 * a table, finishes it, and then compares its string space and entries directly or reads the lines
 * back through the sort's own accessors.
 */
#include "tests/line_table_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using testing_support::BuiltTable;
using testing_support::LineTableBuilder;

// The bytes and pairs the sort tests rely on: slots and keys back to back, a blank slot that
// starts with its zero byte and runs on, texts and keys cut at a zero byte, nothing behind the
// last key.
TEST(LineTableBuilderTest, LaysOutSlotsAndKeysAsTheStoreDoes) {
  LineTableBuilder builder;
  builder.add("ab", "KEY");
  builder.add_blank(3, "Q");
  builder.add("", "");
  builder.add(std::string("x\0yz", 4), std::string("K\0L", 3));
  const BuiltTable table = builder.finish();
  // The first line takes bytes 0 to 6, the blank slot 7 to 10 and its key 11 to 12, which gives
  // the offsets below. The length 19 is explicit because a string made from the bare literal would
  // end at its first zero byte.
  EXPECT_EQ(std::string("ab\0KEY\0\0BBBQ\0\0\0x\0K\0", 19),
            std::string(table.space.begin(), table.space.end()));
  EXPECT_EQ((std::vector<std::uint32_t>{0, 3, 7, 11, 13, 14, 15, 17}), table.entries);
  EXPECT_EQ(4u, table.lines());
}

TEST(LineTableBuilderTest, ViewsOfBothWidthsReadTheSameLines) {
  LineTableBuilder builder;
  builder.add("first", "K1");
  builder.add_blank(5, "K2");
  builder.add("third line", "K3");
  BuiltTable table = builder.finish();
  std::vector<std::uint64_t> wide = testing_support::widened(table.entries);
  const sort::LineTable views[] = {testing_support::table_view(table, table.entries.data()),
                                   testing_support::table_view(table, wide.data())};
  const char* texts[] = {"first", "", "third line"};
  const char* keys[] = {"K1", "K2", "K3"};
  for (const sort::LineTable& view : views) {
    SCOPED_TRACE(view.wide != nullptr ? "wide" : "narrow");
    EXPECT_EQ(view.wide == nullptr, view.narrow != nullptr);
    EXPECT_EQ(3, view.lines);
    EXPECT_EQ(static_cast<std::int64_t>(table.space.size()), view.string_space_size);
    for (std::size_t line = 0; line < 3; ++line) {
      EXPECT_STREQ(texts[line], sort::line_text(view, line));
      // The blank line's slot is six bytes long, yet its length must be 0, so a length worked out
      // from the distance between two offsets fails here.
      EXPECT_EQ(std::string(texts[line]).size(), sort::text_length(view, line));
      const sort::KeyView key = sort::key_view(view, line);
      EXPECT_EQ(std::string(keys[line]),
                std::string(reinterpret_cast<const char*>(key.bytes), key.length));
    }
  }
}

TEST(LineTableBuilderTest, NumberedLinesHoldTheirNumbersAsTexts) {
  const BuiltTable table = testing_support::numbered_lines({"B", "", "A"});
  // The literal is split before each digit because "\0" followed by "1" would be read as one octal
  // escape.
  EXPECT_EQ(std::string("0\0B\0"
                        "1\0\0"
                        "2\0A\0",
                        11),
            std::string(table.space.begin(), table.space.end()));
  EXPECT_EQ((std::vector<std::uint32_t>{0, 2, 4, 6, 7, 9}), table.entries);
}

}  // namespace
