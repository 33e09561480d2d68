#include "sort/store/lines/store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/line_block_seam.h"
#include "tests/line_ends.h"
#include "tests/memory_streams.h"
#include "tests/run_record.h"

namespace {

// A store over a block of the test's own, reading `input`.
struct StoreFixture {
  explicit StoreFixture(const std::string& input, std::int64_t block_size = 1 << 16,
                        const sort::OptionState& given = {})
      : bytes(input),
        block(static_cast<std::size_t>(block_size) + 16),
        record(given, sort::Console{&output, &errors}) {
    text_input = testing_support::input_from_text(bytes, 64);
    store.reader.input = &text_input;
    testing_support::split_store(store, record.run, block.data(), block_size);
  }
  void read() { sort::read_all_lines(store, record.run); }
  const sort::OptionState& options() const { return record.run.options; }
  sort::LineBlockSeam::Figures figures() const {
    return testing_support::block_figures(store.block);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    const sort::LineTable table = store.block.table();
    for (std::size_t line = 0; line < static_cast<std::size_t>(table.lines); ++line)
      result.emplace_back(sort::line_text(table, line));
    return result;
  }
  // The keys as the sort reads them, whether stored or read from their texts.
  std::vector<std::string> keys() const {
    std::vector<std::string> result;
    const sort::LineTable table = store.block.table();
    for (std::size_t line = 0; line < static_cast<std::size_t>(table.lines); ++line) {
      const sort::KeyView key = sort::key_view(table, line);
      std::string bytes;
      for (std::size_t i = 0; i < key.length; ++i)
        bytes += static_cast<char>(sort::key_byte(key, i));
      result.push_back(bytes);
    }
    return result;
  }

  std::string bytes;
  std::vector<char> block;
  platform::TextInput text_input;
  std::string output_text, error_text;
  platform::TextOutput output = testing_support::output_to_text(output_text);
  platform::TextOutput errors = testing_support::output_to_text(error_text);
  testing_support::RunRecord record;
  sort::LineStore store;
};

using Texts = std::vector<std::string>;
const std::string kBlank = sort::kBlankLineText;

TEST(SplitBlockTest, DividesTheBlockByTheEntrySplit) {
  StoreFixture f("", 498976);
  EXPECT_EQ(5870, f.figures().table_capacity);
  EXPECT_EQ(475496, f.figures().string_space_size);

  sort::OptionState small_divisor;
  small_divisor.bytes_per_entry_a = 1;
  small_divisor.bytes_per_entry_b = 0;
  StoreFixture g("", 1000, small_divisor);
  EXPECT_EQ(1000, g.figures().table_capacity);
  EXPECT_EQ(-3000, g.figures().string_space_size);
  EXPECT_EQ(nullptr, g.figures().string_space);
}

TEST(SplitBlockTest, LargeBlockWithTinyDivisorDoesNotWrap) {
  // With a divisor of 1 and a block near 1 GB, 4 x table_capacity is beyond 32 bits.
  sort::OptionState options;
  options.bytes_per_entry_a = 1;
  options.bytes_per_entry_b = 0;
  testing_support::RunRecord record(options);
  sort::LineStore store;
  testing_support::split_store(store, record.run, nullptr, 1073741000);
  const auto figures = testing_support::block_figures(store.block);
  EXPECT_EQ(1073741000, figures.table_capacity);
  EXPECT_LT(figures.string_space_size, 0);
  EXPECT_EQ(nullptr, figures.string_space);
}

TEST(StoreLinesTest, StoresTextsAndKeysInInputOrder) {
  StoreFixture f("Banana split\napple\n\n  indented\ntrailing  \n");
  f.read();
  EXPECT_EQ((Texts{"Banana split", "apple", "", "", "trailing  ", ""}), f.texts());
  EXPECT_EQ((Texts{"BANANA SPLIT", "APPLE", kBlank, kBlank, "TRAILING  ", kBlank}), f.keys());
  EXPECT_EQ("", f.error_text);
  EXPECT_EQ(0, f.options().stop_flag);
}

TEST(StoreLinesTest, BlankLineSlotKeepsItsLengthAsRead) {
  StoreFixture f("   \nx");
  f.read();
  // The blank slot takes 4 bytes of the accounting, its key the 16 of the blank-line text, and
  // "x" 2 and 2: 24 in all. String space holds the slot's zero byte and the key behind it.
  EXPECT_EQ(24, f.figures().next_free);
  EXPECT_EQ(0u, f.figures().table[0]);
  EXPECT_EQ(1u, f.figures().table[1]);
  EXPECT_EQ(17u, f.figures().table[2]);
  EXPECT_EQ(19, f.figures().written);
  EXPECT_EQ((Texts{"", "x"}), f.texts());
  EXPECT_EQ((Texts{kBlank, "X"}), f.keys());
}

TEST(StoreLinesTest, LineLengthLimit) {
  const std::string longest(133, 'a');
  StoreFixture fits(longest + "\n");
  fits.read();
  EXPECT_EQ((Texts{longest, ""}), fits.texts());

  StoreFixture too_long(std::string(134, 'a') + "\nb\n");
  too_long.read();
  EXPECT_EQ(testing_support::line_ends("\nLINE TOO LONG"), too_long.error_text);
  EXPECT_EQ(-1, too_long.options().stop_flag);
  EXPECT_TRUE(too_long.texts().empty());

  // A long line that begins with a space is a blank line of 134 characters and a rest.
  StoreFixture blank_long(" " + std::string(140, 'a') + "\n");
  blank_long.read();
  EXPECT_EQ("", blank_long.error_text);
  EXPECT_EQ((Texts{"", "aaaaaaa", ""}), blank_long.texts());
  // 135 + 16 for the blank line, 8 + 8 for the rest, 1 + 16 for the empty last read.
  EXPECT_EQ(184, blank_long.figures().next_free);
  EXPECT_EQ(1u, blank_long.figures().table[1]);
}

TEST(StoreLinesTest, WindowKeysAreAccountedButReadFromTheirTexts) {
  // "abc" and "xyz" take 4 + 4 bytes of the accounting each, the blank last read 1 + 16; string
  // space holds the texts alone, and the blank line's slot and key.
  StoreFixture plain("abc\nxyz\n");
  plain.read();
  EXPECT_EQ(33, plain.figures().next_free);
  EXPECT_EQ(4 + 4 + 1 + 16, plain.figures().written);
  EXPECT_EQ((Texts{"ABC", "XYZ", kBlank}), plain.keys());
  EXPECT_EQ(std::string("abc\0xyz\0\0", 9) + kBlank, std::string(plain.figures().string_space, 24));

  // A justified key is not the window alone: it is stored behind its text.
  sort::OptionState justified;
  justified.key_width = 5;
  justified.right_justify = -1;
  StoreFixture right("abc\n", 1 << 16, justified);
  right.read();
  EXPECT_EQ(4 + 6 + 1 + 6, right.figures().next_free);
  EXPECT_EQ(right.figures().next_free, right.figures().written);
  EXPECT_EQ((Texts{"  ABC", "\x01 \x01 \x01"}), right.keys());
  EXPECT_EQ(std::string("abc\0  ABC\0", 10), std::string(right.figures().string_space, 10));
}

TEST(StoreLinesTest, ZeroByteCutsTheStoredText) {
  StoreFixture f(std::string("ab\0cd\n", 6));
  f.read();
  EXPECT_EQ((Texts{"ab", ""}), f.texts());
}

TEST(StoreLinesTest, StringSpaceNeedsRoomForTheLongestLineAndKey) {
  sort::OptionState options;
  // A block of 282 bytes: 3 table entries (12 bytes) and 270 bytes of string space.
  StoreFixture refused("a\n", 282, options);
  ASSERT_EQ(270, refused.figures().string_space_size);
  refused.read();
  EXPECT_NE(std::string::npos, refused.error_text.find(testing_support::line_ends(
                                   "\nFATAL ERROR: NOT ENOUGH STRING SPACE\n")));
  EXPECT_TRUE(refused.texts().empty());

  StoreFixture one_line("a\n", 283, options);
  ASSERT_EQ(271, one_line.figures().string_space_size);
  one_line.read();
  EXPECT_EQ((Texts{"a"}), one_line.texts());
  EXPECT_NE(std::string::npos, one_line.error_text.find("NOT ENOUGH STRING SPACE"));
}

TEST(StoreLinesTest, TableCapacity) {
  StoreFixture five("a\nb\n", 5 * 85);
  ASSERT_EQ(5, five.figures().table_capacity);
  five.read();
  EXPECT_EQ((Texts{"a", "b"}), five.texts());
  EXPECT_NE(std::string::npos, five.error_text.find(testing_support::line_ends(
                                   "\nFATAL ERROR: NOT ENOUGH TABLE ENTRIES\n")));

  StoreFixture six("a\nb\n", 6 * 85);
  six.read();
  EXPECT_EQ((Texts{"a", "b", ""}), six.texts());
  EXPECT_EQ("", six.error_text);
}

struct KeyCase {
  const char* line;
  std::int16_t key_start, key_width;
  bool keep_case, right, left;
  const char* key;
};

TEST(BuildKeyTest, WindowCaseAndJustification) {
  const KeyCase cases[] = {
      {"Banana split", 0, 134, false, false, false, "BANANA SPLIT"},
      {"apple", 0, 134, true, false, false, "apple"},
      {"abcdefghijkl", 3, 4, false, false, false, "DEFG"},
      {"abcdefghi", 9, 125, false, false, false, ""},
      {"abcdefghi", 9, 6, false, true, false, "      "},
      {"abc", 0, 10, false, true, false, "       ABC"},
      {"abc", 0, 10, false, true, true, "       ABC"},
      {"x  abc", 1, 10, false, false, true, "ABC       "},
      {"x\t abc", 1, 10, false, false, true, "ABC       "},
      {"x  abcdefgh", 1, 10, false, false, true, "  ABCDEFGH"},
      {"x  abcdefgh", 1, 10, false, true, false, "  ABCDEFGH"},
      {"\xe4\xf6z", 0, 134, false, false, false, "\xe4\xf6Z"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.line);
    sort::OptionState options;
    options.key_start = c.key_start;
    options.key_width = c.key_width;
    options.keep_case = c.keep_case ? -1 : 0;
    options.right_justify = c.right ? -1 : 0;
    options.left_justify = c.left ? -1 : 0;
    StoreFixture f(std::string(c.line) + "\n", 1 << 16, options);
    f.read();
    ASSERT_FALSE(f.keys().empty());
    EXPECT_EQ(c.key, f.keys()[0]);
  }
}

}  // namespace

namespace {

// A run record of its own, with the plan's budget given, reading `text`.
struct SetUpFixture {
  SetUpFixture(std::int64_t budget, const std::string& given)
      : text(given), input(testing_support::input_from_text(text)), record({}, {&output, &errors}) {
    record.plan.budget = budget;
    store.reader.input = &input;
  }
  sort::LineBlockSeam::Figures figures() const {
    return testing_support::block_figures(store.block);
  }

  std::string text;
  platform::TextInput input;
  std::string output_text, error_text;
  platform::TextOutput output = testing_support::output_to_text(output_text);
  platform::TextOutput errors = testing_support::output_to_text(error_text);
  testing_support::RunRecord record;
  sort::LineStore store;
};

TEST(SetUpLineStoreTest, BudgetBeyond32BitsSplitsIn64Bits) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "a 32-bit build has no such budget";
  // 5 GB of budget: the block is only reserved; the few lines written take a few pages, and
  // their offsets still fit 32-bit entries.
  SetUpFixture f(std::int64_t{5} << 30, "b\na\n");
  ASSERT_TRUE(sort::set_up_line_store(f.store, f.record.run));
  EXPECT_EQ((std::int64_t{5} << 30) - 1024, f.figures().size);
  EXPECT_EQ(f.figures().size / 85, f.figures().table_capacity);
  EXPECT_EQ(f.figures().size - 4 * f.figures().table_capacity, f.figures().string_space_size);
  sort::read_all_lines(f.store, f.record.run);
  const sort::LineTable table = f.store.block.table();
  EXPECT_EQ(nullptr, f.figures().wide_table);
  ASSERT_EQ(3, table.lines);
  EXPECT_STREQ("a", sort::line_text(table, 1));
  EXPECT_EQ(1u, sort::text_length(table, 1));
  EXPECT_EQ(0u, sort::text_length(table, 2));
  sort::release_line_store(f.store);
}

TEST(SetUpLineStoreTest, TableWidensWhenOffsetsPassWhat32BitsHold) {
  // With the narrow limit at 300 the pairs move to 64-bit entries at the line whose slot and key
  // could reach past it; the lines before keep their offsets.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
  SetUpFixture f(1 << 20, text);
  ASSERT_TRUE(sort::set_up_line_store(f.store, f.record.run));
  sort::LineBlockSeam::set_narrow_limit(f.store.block, 300);
  sort::read_all_lines(f.store, f.record.run);
  ASSERT_NE(nullptr, f.figures().wide_table);
  const sort::LineTable table = f.store.block.table();
  EXPECT_EQ(nullptr, table.narrow);
  ASSERT_EQ(41, table.lines);
  std::uint64_t offset = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string line = "line " + std::to_string(i);
    EXPECT_EQ(offset, sort::text_offset(table, static_cast<std::size_t>(i)));
    EXPECT_EQ(line, sort::line_text(table, static_cast<std::size_t>(i)));
    // Each whole-line key is read from its text: only the text and its zero byte are written.
    offset += line.size() + 1;
  }
  sort::release_line_store(f.store);
  EXPECT_EQ(nullptr, f.figures().wide_table);
}

TEST(SetUpLineStoreTest, StringSpaceWithin32BitOffsetsKeepsTheTableInTheBlock) {
  SetUpFixture f(1 << 20, "");
  ASSERT_TRUE(sort::set_up_line_store(f.store, f.record.run));
  EXPECT_EQ(nullptr, f.figures().wide_table);
  EXPECT_EQ(reinterpret_cast<std::uint32_t*>(f.figures().memory), f.store.block.table().narrow);
  sort::release_line_store(f.store);
}

}  // namespace
