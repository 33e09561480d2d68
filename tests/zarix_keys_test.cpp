// A run that shows its keys (ZARIX_DEBUG=keys): after each line written, the key it was sorted
// by, for window keys (case folded or kept, windows, justified), field keys (widths, times,
// dates, numbers, reversed fields) and blank lines; the lines, messages and status stay those of
// the same run without it. In this process where the setting is a value of the run, and end to
// end for the environment setting itself.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sort/plan/resource_plan.h"
#include "tests/line_ends.h"
#include "tests/run_program.h"
#include "tests/zarix_in_process.h"

namespace {

using testing_support::line_ends;
using testing_support::run_program;
using testing_support::zarix_run;

using testing_support::Outcome;

// zarix in this process on `text`, showing its keys or not.
Outcome run_in_process(std::vector<std::string> arguments, const std::string& text, bool show_keys,
                       int threads = 1) {
  sort::ResourcePlan settings = testing_support::run_plan(threads);
  settings.show_keys = show_keys;
  return testing_support::run_zarix_in_process(std::move(arguments), text, settings);
}

// The output lines of a run that shows its keys, less its key lines (every second line).
std::string without_key_lines(const std::string& output) {
  const std::string line_end = line_ends("\n");
  std::string lines;
  std::size_t start = 0;
  for (std::size_t k = 0, end; (end = output.find(line_end, start)) != std::string::npos;
       start = end + line_end.size(), ++k) {
    if (k % 2 == 0) lines += output.substr(start, end - start) + line_end;
  }
  return lines;
}

const char kBlankKey[] = "key: \\x01 \\x01 \\x01 \\x01 \\x01 \\x01 \\x01 \\x01\n";

TEST(ZarixKeysTest, EachLineIsFollowedByTheKeyItWasSortedBy) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::string output;
  } cases[] = {
      {"the whole line, upper-cased",
       {},
       "pear\nApple\nfig",
       "Apple\nkey: APPLE\nfig\nkey: FIG\npear\nkey: PEAR\n"},
      {"/C keeps the case", {"/C"}, "pear\nApple", "Apple\nkey: Apple\npear\nkey: pear\n"},
      {"descending", {"/R"}, "a\nb", "b\nkey: B\na\nkey: A\n"},
      {"a backslash doubled, other bytes outside 0x20 to 0x7E in hexadecimal",
       {"/C"},
       "a\\b\x7f\xe9~ \x01z",
       "a\\b\x7f\xe9~ \x01z\nkey: a\\\\b\\x7F\\xE9~ \\x01z\n"},
      {"only a to z are upper-cased", {}, "x\xe9y", "x\xe9y\nkey: X\\xE9Y\n"},
      {"a blank line's key, also for the read at the end of the input",
       {},
       "b\n  indented\n",
       std::string("\n") + kBlankKey + "\n" + kBlankKey + "b\nkey: B\n"},
      {"a window from column 3; a shorter line has an empty key",
       {"/+3"},
       "abcde\nxy",
       "xy\nkey: \nabcde\nkey: CDE\n"},
      {"a window of two columns, a short key right-justified",
       {"/+2", "/+3", "/J"},
       "abcd\nab",
       "ab\nkey:  B\nabcd\nkey: BC\n"},
      {"a window of two columns, a short key left-justified",
       {"/+2", "/+3", "/L"},
       "abcd\nab",
       "ab\nkey: B \nabcd\nkey: BC\n"},
      {"dates as year, month and day",
       {"/D2"},
       "x 12/25/1999\ny 01/02/2003",
       "x 12/25/1999\nkey: 19991225\ny 01/02/2003\nkey: 20030102\n"},
      {"times as a 24-hour clock",
       {"/T2"},
       "gh 1:05p\nij 12:18a",
       "ij 12:18a\nkey: 001800\ngh 1:05p\nkey: 130500\n"},
      {"numbers padded, negative ones complemented",
       {"/N2.3.2"},
       "cd -5.5\nef 3",
       "cd -5.5\nkey:  \\xCF\\xCF\\xCA.\\xCA\\xCF\nef 3\nkey: +003.00\n"},
      {"fields with a width follow each other, the last unpadded",
       {"/$2.3", "/$1"},
       "ann sales\nbo it\nef 3",
       "ef 3\nkey: 3   EF\nbo it\nkey: IT  BO\nann sales\nkey: SALESANN\n"},
      {"a reversed field, complemented, then its padding",
       {"/R1", "/$1.3"},
       "cd 1\nbo 2",
       "cd 1\nkey: \\xBC\\xBB  \nbo 2\nkey: \\xBD\\xB0  \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome shown = run_in_process(c.arguments, c.input, true);
    const Outcome plain = run_in_process(c.arguments, c.input, false);
    EXPECT_EQ(line_ends(c.output), shown.output);
    EXPECT_EQ(0, shown.status) << shown.errors;
    EXPECT_EQ(plain.output, without_key_lines(shown.output));
    EXPECT_EQ(plain.errors, shown.errors);
    EXPECT_EQ(plain.status, shown.status);
  }
}

// Messages and statuses are those of the run without the keys: a warning leaves the output
// as it is, a fatal error writes no line and no key.
TEST(ZarixKeysTest, MessagesAndStatusesAreUnchanged) {
  const std::string long_line(134, 'x');
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
  } cases[] = {
      {"a warning", {"/O0.0"}, "b\na"},
      {"an unrecognized argument", {"/Q"}, "b\na"},
      {"a line too long", {}, "b\n" + long_line + "\n"},
      {"a composite too long", {"/$1.70", "/$2"}, "a " + std::string(70, 'B') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome shown = run_in_process(c.arguments, c.input, true);
    const Outcome plain = run_in_process(c.arguments, c.input, false);
    EXPECT_EQ(plain.output, without_key_lines(shown.output));
    EXPECT_EQ(plain.errors, shown.errors);
    EXPECT_NE("", shown.errors);
    EXPECT_EQ(plain.status, shown.status);
  }
}

// The bytes of a shown key.
std::string key_bytes(const std::string& shown) {
  std::string bytes;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      bytes += shown[i];
    } else if (shown[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else {
      bytes += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
      i += 3;
    }
  }
  return bytes;
}

// On an input large enough for several threads, the keys shown are those the sort compared:
// read back as bytes, they stand in key order, and the lines are the run's without the keys.
TEST(ZarixKeysTest, TheKeysShownStandInTheOrderOfTheOutput) {
  std::mt19937 random(99);
  std::string input;
  for (int i = 0; i < 60000; ++i) {
    std::string line;
    const int length = 1 + static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) {
      const unsigned kind = random() % 8;
      line += kind == 0
                  ? ' '
                  : static_cast<char>(kind == 1 ? 0x80 + random() % 0x80 : '!' + random() % 94);
    }
    input += line + "\n";
  }
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                    {"/C", "/R"},
                                                    {"/+3", "/+9", "/J"},
                                                    {"/$2.4", "/N1.3", "/R1"}}) {
    SCOPED_TRACE(arguments.empty() ? std::string("(none)") : arguments[0]);
    const Outcome shown = run_in_process(arguments, input, true, 4);
    const Outcome plain = run_in_process(arguments, input, false, 4);
    ASSERT_EQ(0, shown.status) << shown.errors;
    EXPECT_EQ(plain.output, without_key_lines(shown.output));
    const bool descending = arguments.size() > 1 && arguments[1] == "/R";
    const std::string line_end = line_ends("\n");
    std::string previous;
    std::size_t start = 0;
    std::size_t keys = 0;
    for (std::size_t k = 0, end; (end = shown.output.find(line_end, start)) != std::string::npos;
         start = end + line_end.size(), ++k) {
      if (k % 2 == 0) continue;
      const std::string line = shown.output.substr(start, end - start);
      ASSERT_EQ(0u, line.rfind("key: ", 0)) << line;
      const std::string key = key_bytes(line.substr(5));
      if (keys++ > 0) {
        const bool in_order = descending ? previous >= key : previous <= key;
        ASSERT_TRUE(in_order) << "key " << keys << ": " << line;
      }
      previous = key;
    }
    EXPECT_EQ(60001u, keys);
  }
}

// The environment setting: exactly "keys" shows them, any other value and none change nothing.
TEST(ZarixKeysTest, OnlyZarixDebugKeysShowsThem) {
  auto zarix = [](const std::string& setting) {
    return run_program(zarix_run({"/D2"}, "x 12/25/1999\ny 01/02/2003\n", {setting}));
  };
  const auto shown = zarix("ZARIX_DEBUG=keys");
  EXPECT_EQ(0, shown.status);
  EXPECT_EQ("", shown.errors);
  EXPECT_EQ(
      line_ends("\nkey: 00000000\nx 12/25/1999\nkey: 19991225\ny 01/02/2003\nkey: 20030102\n"),
      shown.output);
  const std::string plain = line_ends("\nx 12/25/1999\ny 01/02/2003\n");
  for (const char* setting : {"ZARIX_DEBUG", "ZARIX_DEBUG=", "ZARIX_DEBUG=KEYS", "ZARIX_DEBUG=1",
                              "ZARIX_DEBUG=keys,all"}) {
    SCOPED_TRACE(setting);
    const auto result = zarix(setting);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.errors);
    EXPECT_EQ(plain, result.output);
  }
}

}  // namespace
