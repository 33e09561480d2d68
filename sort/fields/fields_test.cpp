#include "sort/fields/fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "sort/store/lines/store.h"
#include "tests/line_ends.h"
#include "tests/memory_streams.h"
#include "tests/run_record.h"

namespace sort {
namespace {

// Selects field `number` (1-based) as the option parser does; a width and decimals of -1 are
// the plain form.
void select_field(OptionState& options, int number, int width = -1, int decimals = -1) {
  const int position = ++options.field_last;
  options.sort_fields[position] = static_cast<std::int16_t>(number - 1);
  options.field_width[position] = static_cast<std::int16_t>(width);
  options.field_decimals[position] = static_cast<std::int16_t>(decimals);
}

// Appends a 0-based field index to one of the transform lists.
void add_index(FieldList& list, std::int16_t& last, int index) {
  list[++last] = static_cast<std::int16_t>(index);
}

std::string inverted(std::string text) {
  for (char& c : text) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return text;
}

std::string banner() {
  std::string text;
  platform::TextOutput out = testing_support::output_to_text(text);
  write_banner(out);
  platform::flush_output(out);
  return text;
}

const std::string kCompositeMessage = testing_support::line_ends(
    "\nFATAL ERROR: COMPOSITE OF SELECTED FIELDS EXCEEDS MAX LINE LENGTH\n");

// Joins texts (and keeps GCC's -Wrestrict false positive on "literal" + string at bay).
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Makes keys with compose_field_key from a window text, as build_key hands it on, reporting
// what did not fit, and with build_key from a whole line; errors are captured.
struct FieldKeyTest : ::testing::Test {
  OptionState options;
  std::string output;
  std::string errors;
  std::int32_t size = 0;
  FieldSlots slots;  // kept from key to key, as the line store keeps them from line to line

  std::string key_of(const std::string& window, bool blank_line = false) {
    std::array<char, kLineBufferBytes> text{};
    std::memcpy(text.data(), window.data(), std::min<std::size_t>(window.size(), 134));
    std::array<char, kLongestKey + 1> key;
    key.fill('\x7F');
    platform::TextOutput out = testing_support::output_to_text(output);
    platform::TextOutput err = testing_support::output_to_text(errors);
    Console console{&out, &err};
    int too_long = 0;
    size = compose_field_key(options, slots, text.data(), blank_line, key.data(), too_long);
    report_composite_too_long(options, console, too_long);
    platform::flush_output(out);
    platform::flush_output(err);
    return measured(key.data());
  }

  std::string blank_key() { return key_of(kBlankLineText, true); }

  std::string line_key(const std::string& line) {
    platform::TextOutput out = testing_support::output_to_text(output);
    platform::TextOutput err = testing_support::output_to_text(errors);
    testing_support::RunRecord record(options, Console{&out, &err});
    LineStore store;
    std::vector<char> block(4096);
    testing_support::split_store(store, record.run, block.data(),
                                 static_cast<std::int64_t>(block.size()));
    std::memcpy(store.line_buffer.data(), line.data(), line.size());
    store.line_buffer[line.size()] = '\0';
    take_line(store, static_cast<int>(line.size()));
    size = build_key(store, record.run, 0);
    platform::flush_output(err);
    return measured(store.block.string_space());
  }

  std::string measured(const char* key) {
    const std::size_t length = ::strnlen(key, kLongestKey + 1);
    EXPECT_LE(length, static_cast<std::size_t>(kLongestKey)) << "the key has no zero byte";
    EXPECT_EQ(static_cast<std::int32_t>(length) + 1, size);
    return std::string(key, length);
  }
};

TEST_F(FieldKeyTest, BlankLinesInEachMode) {
  struct Case {
    const char* name;
    void (*set_up)(OptionState&);
    std::string expected;
  } cases[] = {
      {"field 1 without a width", [](OptionState& o) { select_field(o, 1); }, "\x01"},
      {"field 2 padded", [](OptionState& o) { select_field(o, 2, 3, 0); }, "\x01   "},
      {"time field",
       [](OptionState& o) {
         select_field(o, 1);
         add_index(o.time_fields, o.time_last, 0);
       },
       "00:00:00"},
      {"date field",
       [](OptionState& o) {
         select_field(o, 1);
         add_index(o.date_fields, o.date_last, 0);
       },
       "00000000"},
      {"numeric field 5.2",
       [](OptionState& o) {
         select_field(o, 1, 5, 2);
         add_index(o.numeric_fields, o.numeric_last, 0);
       },
       std::string(9, '\x01')},
      {"numeric field without a width",
       [](OptionState& o) {
         select_field(o, 1);
         add_index(o.numeric_fields, o.numeric_last, 0);
       },
       ""},
      // The other transforms apply to blank lines as well.
      {"reversed field",
       [](OptionState& o) {
         select_field(o, 1);
         add_index(o.reverse_fields, o.reverse_last, 0);
       },
       "\xFE"},
      {"reversed time field",
       [](OptionState& o) {
         select_field(o, 1);
         add_index(o.time_fields, o.time_last, 0);
         add_index(o.reverse_fields, o.reverse_last, 0);
       },
       inverted("00:00:00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options = OptionState{};
    c.set_up(options);
    EXPECT_EQ(c.expected, blank_key());
    EXPECT_EQ("", errors);
  }
}

TEST_F(FieldKeyTest, SlotsKeepNothingOfTheLineBefore) {
  // Each line follows one of eight words, whose slots are all filled.
  const std::string full = "w1 w2 w3 w4 w5 w6 w7 PM";
  struct Case {
    const char* name;
    void (*set_up)(OptionState&);
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {"a field past the words", [](OptionState& o) { select_field(o, 2); }, "a", ""},
      {"a padded field past the words", [](OptionState& o) { select_field(o, 3, 2, 0); }, "a b",
       "   "},
      {"the last slot", [](OptionState& o) { select_field(o, 8); }, "a b c d e f g", ""},
      // The half-day comes from the next slot, which this line leaves empty.
      {"the slot after a time",
       [](OptionState& o) {
         select_field(o, 7);
         add_index(o.time_fields, o.time_last, 6);
       },
       "a b c d e f 9:07", "9 07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options = OptionState{};
    c.set_up(options);
    key_of(full);
    EXPECT_EQ(c.expected, key_of(c.line));
  }
}

TEST_F(FieldKeyTest, FieldsArePaddedToWidthPlusDecimalsPlusOne) {
  select_field(options, 2, 3, 0);
  EXPECT_EQ("AB  ", key_of("X AB"));
  EXPECT_EQ("ABCDEF", key_of("X ABCDEF"));

  options = OptionState{};
  select_field(options, 2, 3, 2);
  select_field(options, 1);
  EXPECT_EQ("AB    X", key_of("X AB"));
}

TEST_F(FieldKeyTest, AFieldPastTheWordsIsEmpty) {
  select_field(options, 5, 3, 0);
  EXPECT_EQ("    ", key_of("A B C"));
  options = OptionState{};
  select_field(options, 4);
  select_field(options, 1);
  EXPECT_EQ("A", key_of("A B C"));
  EXPECT_EQ("", key_of(""));
}

TEST_F(FieldKeyTest, WordsSplitAtTheSixWhiteSpaceBytesOnly) {
  for (int field = 1; field <= 6; ++field) select_field(options, field);
  // Bytes 0x80 and above, and control bytes other than the six, belong to words.
  EXPECT_EQ(
      "A\x85"
      "B"
      "C\xFF"
      "D\x1F"
      "EF\x01",
      key_of("  A\x85"
             "B\tC\xFF\vD\x1F\fE\rF\x01\n"));
}

TEST_F(FieldKeyTest, OnlyTheFirstEightWordsFillSlots) {
  select_field(options, 8);
  select_field(options, 9, 1, 0);
  EXPECT_EQ("8  ", key_of("1 2 3 4 5 6 7 8 9 10"));
}

TEST_F(FieldKeyTest, AWordIsCutAtTheSlotsLength) {
  select_field(options, 1);
  select_field(options, 2);
  const std::string word(133, 'W');
  EXPECT_EQ(std::string(81, 'W'), key_of(word));
  EXPECT_EQ(std::string(81, 'W') + "Z", key_of(std::string(100, 'W') + " Z"));
}

TEST_F(FieldKeyTest, EightFieldsOfTwentyFailTwice) {
  for (int field = 1; field <= 8; ++field) select_field(options, field, 19, 0);
  const std::string key = key_of("A1 A2 A3 A4 A5 A6 A7 A8");
  std::string six;
  for (int field = 1; field <= 6; ++field)
    six += cat({"A", std::to_string(field), std::string(18, ' ')});
  EXPECT_EQ(six, key);
  EXPECT_EQ(121, size);
  EXPECT_EQ(repeated(banner() + kCompositeMessage, 2), errors);
  EXPECT_EQ(-1, options.stop_flag);
}

TEST_F(FieldKeyTest, AfterTheFirstFailureEveryLaterFieldFails) {
  // 81 + 60 fails; the running length keeps the 60, so the single space after it fails too.
  select_field(options, 1, 80, 0);
  select_field(options, 2, 59, 0);
  select_field(options, 3, 0, 0);
  const std::string key = key_of("A B C");
  EXPECT_EQ(cat({"A", std::string(80, ' ')}), key);
  EXPECT_EQ(repeated(banner() + kCompositeMessage, 2), errors);
  EXPECT_EQ(-1, options.stop_flag);
}

TEST_F(FieldKeyTest, AKeyOfExactly134CharactersFits) {
  select_field(options, 1, 66, 0);
  select_field(options, 2, 66, 0);
  const std::string key = key_of("A B");
  EXPECT_EQ(cat({"A", std::string(66, ' '), "B", std::string(66, ' ')}), key);
  EXPECT_EQ("", errors);
  EXPECT_EQ(0, options.stop_flag);
}

TEST_F(FieldKeyTest, NumericWidthIsTakenAtItsOwnPosition) {
  // Time field 3 without a width first, numeric field 4 with 5.2 second; numeric_fields holds
  // field 4 at position 0, whose width and decimals are -1: no zero padding. The composite
  // then pads it to 8 characters.
  select_field(options, 3);
  select_field(options, 4, 5, 2);
  add_index(options.time_fields, options.time_last, 2);
  add_index(options.numeric_fields, options.numeric_last, 3);
  EXPECT_EQ("130500+12.5   ", key_of("A B 1:05PM 12.5"));
}

TEST_F(FieldKeyTest, TimeTakesTheHalfDayFromTheNextSlot) {
  select_field(options, 7);
  add_index(options.time_fields, options.time_last, 6);
  EXPECT_EQ("221500", key_of("1 2 3 4 5 6 10:15 PM"));
  // The eighth slot has no next slot, even when the line has a ninth word.
  options = OptionState{};
  select_field(options, 8);
  add_index(options.time_fields, options.time_last, 7);
  EXPECT_EQ("10 15", key_of("1 2 3 4 5 6 7 10:15 PM"));
}

TEST_F(FieldKeyTest, DatesUseTheYearAndOrderOfTheOptions) {
  std::memcpy(options.current_year_text.data(), "2024", 5);
  select_field(options, 2);
  add_index(options.date_fields, options.date_last, 1);
  EXPECT_EQ("20240407", key_of("X 4-7-24"));
  options.date_order_flag = -1;
  EXPECT_EQ("20241225", key_of("X 25/12/24"));
  EXPECT_EQ("20241225", key_of("X 25/12"));
}

TEST_F(FieldKeyTest, TransformsRunInTheirOrderAndRepeat) {
  select_field(options, 1);
  select_field(options, 2);
  add_index(options.time_fields, options.time_last, 0);
  add_index(options.reverse_fields, options.reverse_last, 0);
  // Normalised first, then inverted.
  EXPECT_EQ(inverted("130500") + "PM", key_of("1:05 PM"));

  // Listed twice, inverted twice.
  add_index(options.reverse_fields, options.reverse_last, 0);
  EXPECT_EQ("130500PM", key_of("1:05 PM"));

  // Numeric, then folded, then reversed: only 'a' to 'f' survive the number reduction.
  options = OptionState{};
  select_field(options, 1, 3, 0);
  add_index(options.numeric_fields, options.numeric_last, 0);
  add_index(options.fold_fields, options.fold_last, 0);
  EXPECT_EQ("+0AB.", key_of("ab"));
}

TEST_F(FieldKeyTest, AFieldSelectedTwiceAppearsTwice) {
  select_field(options, 2);
  select_field(options, 2);
  EXPECT_EQ("ABAB", key_of("X AB"));
  // Padding is done in the slot, so the second copy has the larger of the two widths.
  options = OptionState{};
  select_field(options, 2, 5, 0);
  select_field(options, 2, 3, 0);
  EXPECT_EQ("AB    AB    ", key_of("X AB"));
  options = OptionState{};
  select_field(options, 2, 3, 0);
  select_field(options, 2, 5, 0);
  EXPECT_EQ("AB  AB    ", key_of("X AB"));
}

TEST_F(FieldKeyTest, FieldsWithoutASlotAreTheirPaddingAlone) {
  // Indexes 8 and above (field numbers above 8) and negative ones (field number -32768) name
  // no slot. Every transform list names them too; nothing touches them, on a blank line
  // either, and each copy in the key is exactly its own padding.
  for (std::int16_t index :
       {std::int16_t{8}, std::int16_t{32767}, std::int16_t{-1}, std::int16_t{-32768}}) {
    SCOPED_TRACE(index);
    options = OptionState{};
    std::memcpy(options.current_year_text.data(), "2024", 5);
    select_field(options, 1);
    for (int i = 0; i < 2; ++i) {
      const int position = ++options.field_last;
      options.sort_fields[position] = index;
      options.field_width[position] = static_cast<std::int16_t>(i == 0 ? 4 : 2);
      options.field_decimals[position] = 1;
    }
    for (auto [list, last] : {std::pair{&options.time_fields, &options.time_last},
                              std::pair{&options.date_fields, &options.date_last},
                              std::pair{&options.numeric_fields, &options.numeric_last},
                              std::pair{&options.fold_fields, &options.fold_last},
                              std::pair{&options.reverse_fields, &options.reverse_last}}) {
      add_index(*list, *last, index);
    }
    EXPECT_EQ(cat({"a", std::string(6, ' '), std::string(4, ' ')}), key_of("a b c d e f g h i j"));
    EXPECT_EQ(cat({"\x01", std::string(6, ' '), std::string(4, ' ')}), blank_key());
    EXPECT_EQ("", errors);
  }
}

TEST_F(FieldKeyTest, FoldFieldsUnderKeepCase) {
  options.keep_case = -1;
  select_field(options, 1);
  select_field(options, 2);
  select_field(options, 3);
  add_index(options.fold_fields, options.fold_last, 1);
  EXPECT_EQ("abcDEFghi", line_key("abc def ghi"));
  options.keep_case = 0;
  EXPECT_EQ("ABCDEFGHI", line_key("abc def ghi"));
}

TEST_F(FieldKeyTest, FieldsComeFromTheKeyWindow) {
  select_field(options, 1);
  select_field(options, 2);
  options.key_start = 3;  // a first column of 4
  options.key_width = 131;
  EXPECT_EQ("CDEF", line_key("ab cd ef gh"));
  options.key_start = 4;  // the window starts inside a word
  options.key_width = 130;
  EXPECT_EQ("DEF", line_key("ab cd ef gh"));
  options.key_start = 0;  // a window of 5 columns cuts the second word
  options.key_width = 5;
  EXPECT_EQ("ABCD", line_key("ab cdef gh"));
}

}  // namespace
}  // namespace sort
