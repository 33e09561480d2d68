/*
 * Tests the derivation of the key's start and width, first from column and width values set
 * directly in the options, then from argument strings that go through the parser. The first test
 * compares the stored window, the error text and the stop state of each case; the second compares
 * the messages of a whole option run.
 */
#include "sort/options/key_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_stream.h"
#include "tests/memory_streams.h"
#include "tests/option_run.h"

namespace {

using testing_support::fatal;
using testing_support::parse_options;

// The cases join these in the order of the checks in derive_key_window, since a failed check does
// not end the later ones.
const std::string kStart = fatal("\nFATAL ERROR: START COLUMN OUT OF RANGE");
const std::string kEnd = fatal("\nFATAL ERROR: END COLUMN OUT OF RANGE");
const std::string kDerivedZero = fatal("\nFATAL ERROR: DERIVED FIELD WIDTH IS ZERO");
const std::string kExcessive = fatal("\nFATAL ERROR: FIELD WIDTH IS EXCESSIVE");
const std::string kZero = fatal("\nFATAL ERROR: FIELD WIDTH IS ZERO");

// An argument of -1 is one not given. Columns count from 1, key_start from 0.
struct WindowCase {
  std::int16_t column_first, column_second, width_arg;
  std::int16_t key_start, key_width;
  std::string errors;
};

TEST(DeriveKeyWindow, WindowsAndRangeChecks) {
  // {10, 5} is swapped to 5 and 10, so the start is 4 and the width 10 - 4 = 6. {10, -1} has no
  // end: the width stays -1 and, being negative, becomes 134 - 9 = 125.
  const std::vector<WindowCase> cases = {
      {-1, -1, -1, 0, 134, ""},
      {10, -1, -1, 9, 125, ""},
      {10, 5, -1, 4, 6, ""},
      {5, 10, -1, 4, 6, ""},
      {5, 5, -1, 4, 1, ""},
      {2, 1, -1, 0, 2, ""},
      {1, 134, -1, 0, 134, ""},
      {-1, -1, 134, 0, 134, ""},
      {5, -1, 3, 4, 3, ""},
      {135, -1, 5, 134, 5, ""},
      {134, -1, -1, 133, 1, ""},
      {1, 1, -1, 0, 1, kEnd},
      {1, 135, -1, 0, 135, kEnd + kExcessive},
      {135, -1, -1, 134, 0, kZero},
      // The start is out of range, and so is the window that is left.
      {136, -1, -1, 135, -1, kStart},
      {-1, -1, 135, 0, 135, kExcessive},
      // What the parser stores for '/+0', '/0' and '/+5 /+0'.
      {0, -1, -1, -1, 135, kStart + kDerivedZero + kExcessive},
      {-1, -1, 0, 0, 0, kZero},
      {5, 0, -1, 4, 130, kEnd},
      // 32-bit locals stored to the 16-bit fields: d = 65536 is stored as 0.
      {-32768, 32767, -1, 32767, 0, kStart + kEnd + kZero},
      // A width of -32768 counts as no width.
      {-1, -1, -32768, 0, 134, ""},
      {4464, -1, -1, 4463, -4329, kStart},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.column_first) + " " + std::to_string(c.column_second) + " " +
                 std::to_string(c.width_arg));
    sort::OptionState options;
    options.column_first = c.column_first;
    options.column_second = c.column_second;
    options.width_arg = c.width_arg;
    std::string output, errors;
    platform::TextOutput out = testing_support::output_to_text(output);
    platform::TextOutput err = testing_support::output_to_text(errors);
    sort::Console console{&out, &err};
    sort::derive_key_window(options, console);
    // Pushes out text the stream may still hold before errors is compared.
    platform::flush_output(err);
    EXPECT_EQ(c.key_start, options.key_start);
    EXPECT_EQ(c.key_width, options.key_width);
    EXPECT_EQ(c.errors, errors);
    // One message is enough to set stop_flag to -1, and further ones leave it there.
    EXPECT_EQ(c.errors.empty() ? 0 : -1, options.stop_flag);
    EXPECT_EQ(!c.errors.empty(), console.fatal_reported);
  }
}

// The run derives the window after the parser whatever it found, so a column of 0 is reported
// four times, each message behind its own banner.
TEST(DeriveKeyWindow, FollowsTheParser) {
  struct Case {
    std::vector<std::string> arguments;
    std::string errors;
  };
  // After '/+08' the column is 0 and '/+3' goes unused: a second column of 3 would give a width of
  // 3 - (-1) = 4 and no zero-width message. '/+136' is reported ahead of '/H' but not behind it.
  const std::vector<Case> cases = {
      {{"/+0"},
       fatal("\nFATAL ERROR: DEFECTIVE COLUMN ARGUMENT - ", "/+0") + kStart + kDerivedZero +
           kExcessive},
      {{"/0"}, fatal("\nFATAL ERROR: DEFECTIVE FIELD WIDTH ARGUMENT - ", "/0") + kZero},
      {{"/+08", "/+3"},
       fatal("\nFATAL ERROR: DEFECTIVE COLUMN ARGUMENT - ", "/+08") + kStart + kDerivedZero +
           kExcessive},
      {{"/+136", "/H"}, kStart},
      {{"/H", "/+136"}, ""},
      {{"/5", "/+3", "/+9"},
       testing_support::warning("\nWARNING: SECOND COLUMN ARGUMENT CONFLICTS WITH FIELD WIDTH, ",
                                "/+9")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const testing_support::OptionRun run = parse_options(c.arguments, true);
    EXPECT_EQ(c.errors, run.errors);
  }
  // The width wins over both columns: the start is 0, not the 2 that column 3 would give.
  const testing_support::OptionRun width_only = parse_options({"/5", "/+3", "/+9"}, true);
  EXPECT_EQ(0, width_only.options.key_start);
  EXPECT_EQ(5, width_only.options.key_width);
}

}  // namespace
