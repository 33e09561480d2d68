// The equivalents that "Coming from sort(1)" in the README and in zarix(1) gives: on the
// example files, each zarix command writes the lines that its sort(1) form writes, in the same
// order, and one empty line more (the one that stands for the line feed ending the input: first,
// or last in descending order). The example files' keys are distinct, so the order of equal
// keys, where the two differ, does not come into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_program.h"

namespace {

using testing_support::ProgramRun;
using testing_support::run_program;

const std::string kSourceRoot = TEST_DATA_DIR "/../..";

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// What a shell command writes, run in the examples folder with the built programs on the PATH.
std::string output_of(const std::string& command) {
  ProgramRun run;
  run.program = "/bin/sh";
  run.arguments = {"-c", "cd \"$EXAMPLE_ROOT\" && " + command};
  run.environment = {
      "EXAMPLE_ROOT=" + kSourceRoot + "/examples",
      "PATH=" + directory_of(ZARIX_PATH) + ":" + directory_of(QUILMARD_PATH) + ":/usr/bin:/bin"};
  const auto result = run_program(run);
  EXPECT_EQ(0, result.status) << command;
  EXPECT_EQ("", result.errors) << command;
  return result.output;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

TEST(SortEquivalentsTest, EachFormWritesWhatItsSortFormWritesAndOneEmptyLine) {
  const struct {
    const char* sort;
    const char* zarix;
  } cases[] = {
      {"LC_ALL=C sort -f names.txt", "zarix < names.txt"},
      {"LC_ALL=C sort -f -r names.txt", "zarix /R < names.txt"},
      {"LC_ALL=C sort names.txt", "zarix /C < names.txt"},
      {"LC_ALL=C sort -r names.txt", "zarix /C /R < names.txt"},
      {"LC_ALL=C sort -f names.txt staff.txt", "cat names.txt staff.txt | zarix"},
      {"quilmard < dos33-a-startup.txt | LC_ALL=C sort -b -f -k2,2 -k1,1",
       "quilmard < dos33-a-startup.txt | zarix '/$2.3' '/$1'"},
      {"quilmard < dos50-a-root.txt | LC_ALL=C sort -b -k3,3n",
       "quilmard < dos50-a-root.txt | zarix /N3.10"},
      {"quilmard < dos50-a-root.txt | LC_ALL=C sort -b -k3,3nr",
       "quilmard < dos50-a-root.txt | zarix /N3.10 /R3"},
      {"LC_ALL=C sort -b -k3,3n payments.txt", "zarix /N3.4.2 < payments.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zarix);
    const std::vector<std::string> expected = lines_of(output_of(c.sort));
    std::vector<std::string> written = lines_of(output_of(c.zarix));
    ASSERT_FALSE(written.empty());
    const bool descending = std::string(c.zarix).find("/R") != std::string::npos;
    EXPECT_EQ("", descending ? written.back() : written.front());
    if (descending) {
      written.pop_back();
    } else {
      written.erase(written.begin());
    }
    EXPECT_EQ(expected, written);
  }
}

TEST(SortEquivalentsTest, SedDropsTheEmptyFirstLine) {
  EXPECT_EQ(output_of("LC_ALL=C sort -f names.txt"),
            output_of("zarix < names.txt | sed '1{/^$/d;}'"));
}

// Lines that begin with a blank keep their text when a mark in front of every line moves the
// window past it: the lines written are the lines read, and one empty line more.
TEST(SortEquivalentsTest, MarkInFrontKeepsLinesThatBeginWithABlank) {
  const std::string input = "pear\\n  two spaces\\nApple\\n\\ttab\\n\\nfig\\n";
  std::vector<std::string> written =
      lines_of(output_of("printf '" + input + "' | sed 's/^/|/' | zarix /+2 | sed 's/^|//'"));
  std::vector<std::string> read = lines_of(output_of("printf '" + input + "'"));
  read.push_back("");
  std::sort(written.begin(), written.end());
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, written);
}

}  // namespace
