// The quilmard binary end to end: real DIR listings filtered with the usual options, checked
// line by line against outputs checked by hand, the pipe into zarix, and the help text,
// messages and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/line_ends.h"
#include "tests/quoted_data.h"
#include "tests/run_program.h"

namespace {

using testing_support::line_ends;
using testing_support::ProgramResult;
using testing_support::quilmard_run;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::zarix_run;

// The lines of a text the programs wrote, each ended by this system's line end.
std::vector<std::string> lines_of(const std::string& text) {
  const std::string line_end = line_ends("\n");
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(line_end, start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + line_end.size();
  }
  return lines;
}

// Compares two outputs line by line, naming the first line that differs.
void expect_same_lines(const std::string& expected_text, const std::string& actual) {
  const std::string expected = line_ends(expected_text);
  const std::vector<std::string> want = lines_of(expected);
  const std::vector<std::string> got = lines_of(actual);
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
    if (want[i] != got[i]) {
      ADD_FAILURE() << "line " << i + 1 << ": expected \"" << want[i] << "\", got \"" << got[i]
                    << "\"";
      return;
    }
  }
  EXPECT_EQ(want.size(), got.size()) << "number of lines";
  EXPECT_EQ(expected, actual);  // also the final line feed
}

const char* const kListings[] = {
    "dos33-a-c510-disk2", "dos330-c-root",     "dos330-c-tools",  "dos50-a-wrk-disk",
    "freedos10-a-root",   "freedos10-a-x7spa", "win95-h-ntfsdos", "winnt-c-docker-root",
};

struct OptionLine {
  const char* name;  // the expected output is tests/data/quilmard/<listing>.<name>.txt
  std::vector<std::string> arguments;
};

const OptionLine kOptionLines[] = {
    {"none", {}},
    {"K", {"/K"}},
    {"k", {"/k"}},
    {"KS", {"/K", "/S"}},
};

std::string listing(const std::string& name) {
  return read_file(std::string(TEST_DATA_DIR) + "/listings/" + name + ".txt");
}

std::string expected_output(const std::string& name, const std::string& options) {
  return read_file(std::string(TEST_DATA_DIR) + "/quilmard/" + name + "." + options + ".txt");
}

TEST(QuilmardTest, RealListingsGiveTheirCheckedOutputs) {
  if (!testing_support::quoted_data_present()) GTEST_SKIP() << testing_support::kNoQuotedData;
  for (const char* name : kListings) {
    const std::string input = listing(name);
    ASSERT_FALSE(input.empty()) << name;
    for (const OptionLine& options : kOptionLines) {
      SCOPED_TRACE(std::string(name) + " with " + options.name);
      const std::string expected = expected_output(name, options.name);
      ASSERT_FALSE(expected.empty());
      ProgramResult result = run_program(quilmard_run(options.arguments, input));
      expect_same_lines(expected, result.output);
      EXPECT_EQ("", result.errors);
      EXPECT_EQ(0, result.status);
    }
  }
}

// The same listing with carriage return and line feed line ends, and with a Ctrl-Z and
// anything behind it, as a DOS file would have them.
TEST(QuilmardTest, DosLineEndsAndCtrlZGiveTheSameOutput) {
  if (!testing_support::quoted_data_present()) GTEST_SKIP() << testing_support::kNoQuotedData;
  const std::string input = listing("dos33-a-c510-disk2");
  std::string dos_input;
  for (char c : input) {
    if (c == '\n') dos_input += '\r';
    dos_input += c;
  }
  dos_input += "\x1A Directory of  A:\\JUNK\r\nJUNK     TXT\r\n";
  ProgramResult result = run_program(quilmard_run({"/K"}, dos_input));
  expect_same_lines(expected_output("dos33-a-c510-disk2", "K"), result.output);
  EXPECT_EQ(0, result.status);
}

// Several megabytes of listings, one after another: the output is the outputs of the parts,
// each without the empty line that the end of its input adds, and one at the very end.
TEST(QuilmardTest, StreamsLongInput) {
  if (!testing_support::quoted_data_present()) GTEST_SKIP() << testing_support::kNoQuotedData;
  const std::string input = listing("dos33-a-c510-disk2");
  std::string part = expected_output("dos33-a-c510-disk2", "K");
  ASSERT_EQ("\n\n", part.substr(part.size() - 2));
  part.pop_back();
  std::string long_input, expected;
  for (int i = 0; i < 1000; ++i) {
    long_input += input;
    expected += part;
  }
  expected += "\n";
  ProgramResult result = run_program(quilmard_run({"/K"}, long_input));
  EXPECT_EQ(line_ends(expected).size(), result.output.size());
  EXPECT_TRUE(line_ends(expected) == result.output);
  EXPECT_EQ(0, result.status);
}

// The first and second words of a line, upper-cased, the second padded to four characters:
// the order that "zarix /$2.3 /$1" gives the file lines.
std::string extension_then_name(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (words.size() < 2) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) break;
    std::size_t end = line.find_first_of(" \t", at);
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  while (words.size() < 2) words.emplace_back();
  for (std::string& word : words)
    for (char& c : word) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  words[1].resize(std::max<std::size_t>(words[1].size(), 4), ' ');
  return words[1] + " " + words[0];
}

// The pipe of the help text: "dir | quilmard /K | zarix /$2.3 /$1".
TEST(QuilmardTest, PipedIntoZarixByExtensionAndName) {
  if (!testing_support::quoted_data_present()) GTEST_SKIP() << testing_support::kNoQuotedData;
  ProgramResult filtered = run_program(quilmard_run({"/K"}, listing("dos330-c-root")));
  ProgramResult sorted = run_program(zarix_run({"/$2.3", "/$1"}, filtered.output));
  expect_same_lines(
      "\n\n\n\n"
      "! ! Directory of  C:\\\n"
      "AUTOEXEC BAT      194   6-26-23  10:18a\n"
      "CONFIG   SYS       22   1-01-80  12:03a\n",
      sorted.output);
  EXPECT_EQ("", sorted.errors);
  EXPECT_EQ(0, sorted.status);

  // Six directories: the empty lines, then the six marked directory lines, then every file
  // line, by extension and then by name.
  filtered = run_program(quilmard_run({"/K"}, listing("dos33-a-c510-disk2")));
  sorted = run_program(zarix_run({"/$2.3", "/$1"}, filtered.output));
  EXPECT_EQ(0, sorted.status);
  std::vector<std::string> in = lines_of(filtered.output);
  std::vector<std::string> out = lines_of(sorted.output);
  in.emplace_back();  // zarix's own read at the end of its input
  ASSERT_EQ(in.size(), out.size());
  std::sort(in.begin(), in.end());
  std::vector<std::string> out_sorted = out;
  std::sort(out_sorted.begin(), out_sorted.end());
  EXPECT_EQ(in, out_sorted);  // the same lines
  std::size_t line = 0;
  while (line < out.size() && out[line].empty()) ++line;
  EXPECT_EQ(13u, line);
  for (int marked = 0; marked < 6; ++marked, ++line) {
    ASSERT_LT(line, out.size());
    EXPECT_EQ(0u, out[line].find("! ! Directory of  A:\\")) << out[line];
  }
  for (++line; line < out.size(); ++line) {
    SCOPED_TRACE(out[line]);
    EXPECT_FALSE(out[line].empty());
    EXPECT_LE(extension_then_name(out[line - 1]), extension_then_name(out[line]));
  }
}

TEST(QuilmardTest, HelpAndRejectedOptionsReadNoInput) {
  if (!testing_support::quoted_data_present()) GTEST_SKIP() << testing_support::kNoQuotedData;
  ProgramResult help = run_program(quilmard_run({"/X50", "/H"}, listing("dos330-c-root")));
  EXPECT_EQ(0u, help.output.find(line_ends("\n QUILMARD - ")));
  EXPECT_NE(std::string::npos, help.output.find(line_ends("\n50 characters and cut them off")));
  EXPECT_NE(std::string::npos, help.output.find(" dir | quilmard /K | zarix /$2.3 /$1 > dirfile"));
  EXPECT_EQ(std::string::npos, help.output.find("AUTOEXEC"));
  EXPECT_EQ("", help.errors);
  EXPECT_EQ(0, help.status);

  ProgramResult rejected =
      run_program(quilmard_run({"/K", "/", "/H", "-Q"}, listing("dos330-c-root")));
  EXPECT_EQ(0u, rejected.output.find(line_ends("\n QUILMARD - ")));
  EXPECT_EQ(std::string::npos, rejected.output.find("AUTOEXEC"));
  const std::string line_end = line_ends("\n");
  const std::string banner =
      rejected.errors.substr(0, rejected.errors.find(line_end, line_end.size()) + line_end.size());
  EXPECT_EQ(0u, banner.find(line_ends("\n QUILMERD - ")));
  EXPECT_EQ(banner + line_ends("\n ERROR: UNRECOGNIZED COMMAND: /\n") + banner +
                line_ends("\n ERROR: UNRECOGNIZED COMMAND: -Q\n"),
            rejected.errors);
  EXPECT_EQ(1, rejected.status);
}

}  // namespace
