// The zarix binary end to end: input, output, messages and exit status together.
#include <gtest/gtest.h>

#include <string>

#include "tests/line_ends.h"
#include "tests/run_program.h"

namespace {

using testing_support::line_ends;
using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::zarix_run;

// Both texts are written with plain line feeds; `line_ends` turns the expected output into the
// program's line ends just before the comparison.
struct SortCase {
  const char* name;
  std::string input;
  std::string output;
};

TEST(ZarixRunTest, SortsStandardInput) {
  const std::string line133(133, 'q');
  const SortCase cases[] = {
      {"empty input gives one empty line", "", "\n"},
      {"the read at the end adds a blank line", "b\na\n", "\na\nb\n"},
      {"no final line feed", "b\na", "a\nb\n"},
      {"equal keys, gap 2 carries x past X", "x\nX\n", "\nX\nx\n"},
      {"equal keys without the blank line", "x\nX", "x\nX\n"},
      {"lines that begin with white space are blank", "b\n  a\n\tc\nd  \n", "\n\n\nb\nd  \n"},
      {"a 133-character line is kept", line133 + "\nA\n", "\nA\n" + line133 + "\n"},
      {"carriage returns are dropped", "b\r\na\r\n", "\na\nb\n"},
      {"Ctrl-Z ends the input",
       "b\na\x1A"
       "c\n",
       "a\nb\n"},
      {"a zero byte cuts the line", std::string("b\0zzz\na", 7), "a\nb\n"},
      {"upper-cased keys, ties in pass order", "b\nA\na\nB", "a\nA\nb\nB\n"},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult result = run_program(zarix_run({}, c.input));
    EXPECT_EQ(line_ends(c.output), result.output);
    EXPECT_EQ("", result.errors);
    EXPECT_EQ(0, result.status);
  }
}

TEST(ZarixRunTest, HighBytesAreWrittenBackByteForByte) {
  std::string input;
  for (int i = 0x80; i <= 0xFF; ++i) {
    input += 'L';
    input += static_cast<char>(i);
    input += '\n';
  }
  ProgramResult result = run_program(zarix_run({}, input));
  EXPECT_EQ(line_ends("\n" + input), result.output);
  EXPECT_EQ(0, result.status);
}

TEST(ZarixRunTest, LineTooLongStopsTheRun) {
  ProgramResult result = run_program(zarix_run({}, "a\n" + std::string(134, 'x') + "\nb\n"));
  EXPECT_EQ("", result.output);
  EXPECT_EQ(line_ends("\nLINE TOO LONG"), result.errors);
  EXPECT_EQ(1, result.status);

  // Beginning with a space it is a blank line and a rest.
  ProgramResult blank = run_program(zarix_run({}, " " + std::string(133, 'x') + "yz\n"));
  EXPECT_EQ(line_ends("\n\nyz\n"), blank.output);
  EXPECT_EQ("", blank.errors);
}

// Checks the message form: the banner (leading line feed, the name-and-version line, five text
// lines, a closing empty line) directly followed by `message`.
void expect_banner_then(const std::string& errors, const std::string& message_text) {
  const std::string message = line_ends(message_text);
  // Without this check the subtraction below would wrap around on a short error text. A failed
  // ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_GE(errors.size(), message.size());
  EXPECT_EQ(message, errors.substr(errors.size() - message.size()));
  std::string banner = errors.substr(0, errors.size() - message.size());
  const std::string opening = line_ends("\nZARIX 1.0,");
  const std::string closing = line_ends("\n\n");
  // Keeps the opening and the closing from sharing characters, as well as the last `substr` in
  // range.
  ASSERT_GE(banner.size(), opening.size() + closing.size());
  EXPECT_EQ(opening, banner.substr(0, opening.size()));
  EXPECT_EQ(closing, banner.substr(banner.size() - closing.size()));
  int lines = 0;
  for (char c : banner) lines += c == '\n';
  EXPECT_EQ(7, lines);  // the leading line feed, five text lines, the closing empty line
}

TEST(ZarixRunTest, MemoryBudgetFromTheSetting) {
  // 1024 + 5 x 85 bytes: a table of 5 entries holds two lines.
  ProgramResult five = run_program(zarix_run({}, "a\nb\n", {"ZARIX_MEMORY=1449"}));
  EXPECT_EQ("", five.output);
  expect_banner_then(five.errors, "\nFATAL ERROR: NOT ENOUGH TABLE ENTRIES\n");
  EXPECT_EQ(1, five.status);

  ProgramResult six = run_program(zarix_run({}, "a\nb\n", {"ZARIX_MEMORY=1534"}));
  EXPECT_EQ(line_ends("\na\nb\n"), six.output);
  EXPECT_EQ("", six.errors);
  EXPECT_EQ(0, six.status);

  // A block of 282 bytes leaves 270 bytes of string space: the first read is refused.
  ProgramResult space = run_program(zarix_run({}, "a\n", {"ZARIX_MEMORY=1306"}));
  EXPECT_EQ("", space.output);
  expect_banner_then(space.errors, "\nFATAL ERROR: NOT ENOUGH STRING SPACE\n");
  EXPECT_EQ(1, space.status);
}

// A justified key of the whole line is as wide as the widest window, 134 columns: with its
// zero byte 135 bytes of string space for every line, whatever the line's length. 40 lines of 63
// characters take 40 x (64 + 135) = 7960 bytes, and the read after the last wants 270 more
// free: 8231 bytes of string space, a block of 8635 bytes (101 entries of 4 bytes) and a budget
// of 9659. One byte less and the last read is refused.
TEST(ZarixRunTest, JustifiedWholeLineKeysFillStringSpaceAtTheirWidth) {
  std::string input;
  std::string sorted;
  for (int line = 0; line < 40; ++line) {
    const std::string text = std::to_string(100 + line) + std::string(60, 'x') + "\n";
    input.insert(0, text);
    sorted += text;
  }
  const std::vector<std::string> argument_sets[] = {{"/J"}, {"/L"}, {"/134", "/J"}, {"/L", "/C"}};
  for (const std::vector<std::string>& arguments : argument_sets) {
    SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
    const ProgramResult holds = run_program(zarix_run(arguments, input, {"ZARIX_MEMORY=9659"}));
    EXPECT_EQ(line_ends("\n" + sorted), holds.output);
    EXPECT_EQ("", holds.errors);
    EXPECT_EQ(0, holds.status);

    const ProgramResult short_by_one =
        run_program(zarix_run(arguments, input, {"ZARIX_MEMORY=9658"}));
    EXPECT_EQ("", short_by_one.output);
    expect_banner_then(short_by_one.errors, "\nFATAL ERROR: NOT ENOUGH STRING SPACE\n");
    EXPECT_EQ(1, short_by_one.status);
  }
}

TEST(ZarixRunTest, InvalidMemorySettingIsRefusedBeforeAnythingElse) {
  for (const char* value : {"", "abc", "12k", "-5", "1024", "9223372036854775808", " 5000"}) {
    SCOPED_TRACE(value);
    ProgramResult result =
        run_program(zarix_run({"/X"}, "a\n", {std::string("ZARIX_MEMORY=") + value}));
    EXPECT_EQ("", result.output);
    EXPECT_EQ(line_ends(std::string("zarix: invalid ZARIX_MEMORY value '") + value + "'\n"),
              result.errors);
    EXPECT_EQ(2, result.status);
  }
}

}  // namespace
