// Random option states and random lines through build_key and build_field_key. Under the
// sanitizers this finds any write past a key, a slot or a list; everywhere it checks that every
// key ends within 134 characters and that a stopped key was reported, and where no time, date
// or numeric field is named, that the key and its messages are those of the field-key fuzz
// target's model.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fuzz/field_key_model.h"
#include "fuzz/fuzz_support.h"
#include "sort/fields/fields.h"
#include "sort/store/lines/make_key.h"
#include "sort/store/lines/store.h"
#include "tests/line_block_seam.h"
#include "tests/line_ends.h"
#include "tests/memory_streams.h"
#include "tests/run_record.h"

namespace sort {
namespace {

using Random = std::mt19937;

int pick(Random& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

// Mostly indexes of slots, sometimes past them or negative, as field numbers above 8 and the
// field number -32768 give.
std::int16_t random_index(Random& random) {
  switch (pick(random, 0, 9)) {
    case 0:
      return static_cast<std::int16_t>(pick(random, 8, 12));
    case 1: {
      const std::int16_t odd[] = {-1, -32768, 32767, 255};
      return odd[pick(random, 0, 3)];
    }
    default:
      return static_cast<std::int16_t>(pick(random, 0, 7));
  }
}

// Widths and decimals as the parser leaves them: -1, absolute values, or -32768.
std::int16_t random_width(Random& random) {
  switch (pick(random, 0, 19)) {
    case 0:
    case 3:
      return -1;
    case 1: {
      const std::int16_t odd[] = {80, 81, 133, 134, 32767, -32768};
      return odd[pick(random, 0, 5)];
    }
    case 2:
      return static_cast<std::int16_t>(pick(random, 0, 32767));
    default:
      return static_cast<std::int16_t>(pick(random, 0, 24));
  }
}

void random_list(Random& random, FieldList& list, std::int16_t& last) {
  last = static_cast<std::int16_t>(pick(random, 0, 2) == 0 ? pick(random, 0, 7) : -1);
  for (int i = 0; i <= last; ++i) list[i] = random_index(random);
}

OptionState random_options(Random& random) {
  OptionState options;
  options.keep_case = static_cast<std::int16_t>(-pick(random, 0, 1));
  options.right_justify = static_cast<std::int16_t>(-pick(random, 0, 1));
  options.left_justify = static_cast<std::int16_t>(-pick(random, 0, 1));
  options.key_start = static_cast<std::int16_t>(pick(random, 0, 3) == 0 ? pick(random, 0, 134) : 0);
  options.key_width =
      static_cast<std::int16_t>(pick(random, 0, 3) == 0 ? pick(random, 1, 134) : 134);
  options.field_last = static_cast<std::int16_t>(pick(random, 0, 9) == 0 ? -1 : pick(random, 0, 7));
  for (int i = 0; i <= options.field_last; ++i) {
    options.sort_fields[i] = random_index(random);
    options.field_width[i] = random_width(random);
    options.field_decimals[i] = options.field_width[i] == -1 ? -1 : random_width(random);
  }
  random_list(random, options.time_fields, options.time_last);
  random_list(random, options.date_fields, options.date_last);
  random_list(random, options.numeric_fields, options.numeric_last);
  random_list(random, options.fold_fields, options.fold_last);
  random_list(random, options.reverse_fields, options.reverse_last);
  options.date_order_flag = static_cast<std::int16_t>(-pick(random, 0, 1));
  const int year_digits = pick(random, 0, kYearTextBytes - 1);
  for (int i = 0; i < year_digits; ++i) {
    options.current_year_text[i] = static_cast<char>('0' + pick(random, 0, 9));
  }
  return options;
}

// Lines of up to 133 characters, rich in what the transforms look for.
std::string random_line(Random& random) {
  static const char kBytes[] = "0123456789::--//..,$+PpAaMmEeXx    \t\x01\x80\xFE\xFF";
  std::string line(static_cast<std::size_t>(pick(random, 0, 133)), ' ');
  for (char& c : line) {
    c = pick(random, 0, 7) == 0 ? static_cast<char>(pick(random, 1, 255))
                                : kBytes[pick(random, 0, sizeof kBytes - 2)];
  }
  // About one line in eight is blank: empty, or beginning with a space or a tab.
  if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line[0] = '1';
  if (pick(random, 0, 7) == 0) {
    if (line.empty() || pick(random, 0, 3) == 0) return "";
    line[0] = pick(random, 0, 1) == 0 ? ' ' : '\t';
  }
  return line;
}

void expect_sound_slots(const FieldSlots& slots) {
  for (const FieldSlot& slot : slots.slot) {
    EXPECT_LE(::strnlen(slot.data(), kSlotBytes), static_cast<std::size_t>(kSlotCharacters));
  }
}

const char kComposite[] = "COMPOSITE OF SELECTED FIELDS EXCEEDS MAX LINE LENGTH";

bool names_no_typed_field(const OptionState& options) {
  return options.time_last == -1 && options.date_last == -1 && options.numeric_last == -1;
}

TEST(FieldKeyFuzz, RandomOptionsAndLinesStayWithinTheirBuffers) {
  Random random(20240407);
  // The key goes into the last 135 bytes of the block, so that a write past it leaves the
  // allocation.
  std::vector<char> block(1 << 14);
  int modelled = 0;
  for (int iteration = 0; iteration < 5000; ++iteration) {
    OptionState options = random_options(random);
    const std::string line = random_line(random);
    SCOPED_TRACE("iteration " + std::to_string(iteration));

    std::string output;
    std::string errors;
    platform::TextOutput out = testing_support::output_to_text(output);
    platform::TextOutput err = testing_support::output_to_text(errors);
    Console console{&out, &err};

    // Through the line store: a blank line's key is made from the blank-line text.
    testing_support::RunRecord record(options, console);
    LineStore store;
    testing_support::split_store(store, record.run, block.data(),
                                 static_cast<std::int64_t>(block.size()));
    const std::string input_text = line + "\n";
    platform::TextInput input = testing_support::input_from_text(input_text, 256);
    store.reader.input = &input;
    read_line(store);
    const std::int64_t at =
        testing_support::block_figures(store.block).string_space_size - (kLongestKey + 1);
    const char* key = store.block.string_space() + at;
    const std::int32_t size = build_key(store, record.run, at);
    platform::flush_output(err);
    ASSERT_GE(size, 1);
    ASSERT_LE(size, kLongestKey + 1);
    EXPECT_EQ(::strnlen(key, kLongestKey + 1) + 1, static_cast<std::size_t>(size));
    // The slots stay sound too: the same key made again in a work area of the test's own.
    KeyWork work;
    std::array<char, kLongestKey + 1> again;
    const LineShape shape{static_cast<std::size_t>(store.line_length), store.blank_line != 0};
    const MadeKey made =
        make_key(work, record.run.keys, options, store.line_buffer.data(), shape, again.data());
    EXPECT_EQ(size, made.size);
    expect_sound_slots(work.slots);
    if (record.run.options.stop_flag != 0) {
      EXPECT_NE(std::string::npos, errors.find(kComposite));
    } else {
      EXPECT_EQ("", errors);
    }

    // Straight into compose_field_key, with a window text and a key of exactly their sizes, and
    // what did not fit reported.
    if (options.field_last == -1) continue;
    const std::string window = line.substr(0, 134);
    auto text = std::make_unique<char[]>(window.size() + 1);
    std::memcpy(text.get(), window.c_str(), window.size() + 1);
    auto direct_key = std::make_unique<char[]>(kLongestKey + 1);
    auto slots = std::make_unique<FieldSlots>();
    std::string direct_errors;
    platform::TextOutput direct_err = testing_support::output_to_text(direct_errors);
    Console direct_console{&out, &direct_err};
    int too_long = 0;
    const std::int32_t direct_size = compose_field_key(
        options, *slots, text.get(), pick(random, 0, 1) == 0, direct_key.get(), too_long);
    report_composite_too_long(options, direct_console, too_long);
    platform::flush_output(direct_err);
    ASSERT_GE(direct_size, 1);
    ASSERT_LE(direct_size, kLongestKey + 1);
    EXPECT_EQ(::strnlen(direct_key.get(), kLongestKey + 1) + 1,
              static_cast<std::size_t>(direct_size));
    expect_sound_slots(*slots);

    if (!names_no_typed_field(options)) continue;
    ++modelled;
    int failures = 0;
    EXPECT_EQ(fuzz_support::model_field_key(options, window, failures),
              std::string(direct_key.get()));
    EXPECT_EQ(static_cast<std::size_t>(failures),
              fuzz_support::occurrences(
                  direct_errors,
                  testing_support::line_ends(std::string("\nFATAL ERROR: ") + kComposite + "\n")));
  }
  // About a third of the option states name no time, date or numeric field.
  EXPECT_GT(modelled, 1000);
}

}  // namespace
}  // namespace sort
