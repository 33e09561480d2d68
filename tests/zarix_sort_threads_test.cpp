// The sort of a run big enough to use threads writes the comb sort's order, whatever
// ZARIX_THREADS says.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sort/store/lines/store.h"
#include "sort/store/order/comb_sort.h"
#include "tests/line_ends.h"
#include "tests/line_table_builder.h"
#include "tests/run_program.h"

namespace {

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::zarix_run;

// Short words of a, b, A and B: many lines share a key once it is upper-cased, and many
// differ in case only, so that the order of equal keys shows.
std::vector<std::string> make_lines(std::size_t count) {
  std::mt19937 random(4711);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line;
    for (int n = 1 + static_cast<int>(random() % 7); n > 0; --n)
      line.push_back("abAB"[random() % 4]);
    lines.push_back(line);
  }
  return lines;
}

// What the comb sort makes of the lines, with the blank line that the read meeting the end of
// the input adds.
std::string comb_sorted(const std::vector<std::string>& lines, std::int16_t descending) {
  testing_support::LineTableBuilder builder;
  for (const std::string& line : lines) {
    std::string key = line;
    for (char& c : key) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    builder.add(line, key);
  }
  builder.add("", sort::kBlankLineText);
  testing_support::BuiltTable table = builder.finish();
  std::vector<std::uint32_t>& entries = table.entries;
  const char* space = table.space.data();
  sort::comb_sort(static_cast<std::int32_t>(entries.size()), descending, entries.data(), space);
  std::string output;
  for (std::size_t e = 0; e < entries.size(); e += 2)
    output += std::string(space + entries[e]) + "\n";
  return testing_support::line_ends(output);
}

TEST(ZarixSortThreadsTest, ThreadSettingChangesNothingInTheOrder) {
  const std::vector<std::string> lines = make_lines(100000);
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  for (const bool descending : {false, true}) {
    const std::string expected = comb_sorted(lines, descending ? -1 : 0);
    for (const char* setting : {"", "ZARIX_THREADS=1", "ZARIX_THREADS=4", "ZARIX_THREADS=many"}) {
      SCOPED_TRACE(std::string(setting) + (descending ? " /R" : ""));
      ProgramRun run = zarix_run({}, input);
      if (*setting != '\0') run.environment.push_back(setting);
      if (descending) run.arguments.push_back("/R");
      const ProgramResult result = run_program(run);
      EXPECT_EQ(0, result.status);
      EXPECT_EQ("", result.errors);
      EXPECT_TRUE(result.output == expected) << "the order differs from the comb sort's";
    }
  }
}

// A sorted file of 41 lines concatenated with itself over and over, each copy of a line in its
// own mix of case: equal keys by the thousand, and the small keys far to the right after the
// larger gaps. The lines come out in the comb sort's order.
TEST(ZarixSortThreadsTest, CyclicInputInTheCombOrder) {
  std::mt19937 random(41);
  std::vector<std::string> words;
  for (int i = 0; i < 41; ++i) {
    std::string word;
    for (int n = 3 + static_cast<int>(random() % 6); n > 0; --n)
      word.push_back(static_cast<char>('a' + random() % 26));
    words.push_back(word);
  }
  std::sort(words.begin(), words.end());
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 20000; ++i) {
    std::string line = words[i % words.size()];
    for (char& c : line) {
      if (random() % 2 != 0) c = static_cast<char>(c - 32);
    }
    lines.push_back(line);
  }
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "/R" : "ascending");
    ProgramRun run = zarix_run({}, input);
    if (descending) run.arguments.push_back("/R");
    const ProgramResult result = run_program(run);
    EXPECT_EQ(0, result.status);
    EXPECT_TRUE(result.output == comb_sorted(lines, descending ? -1 : 0))
        << "the order differs from the comb sort's";
  }
}

// One key for nearly every line and a rare key that the ranking's samples miss: a split at the
// sampled words leaves every line in one bucket, which must then be split another way, not
// sampled again. The lines of the dominant key differ in case, so that their order shows.
TEST(ZarixSortThreadsTest, OneDominantKeyAndARareOneInTheCombOrder) {
  std::mt19937 random(2);
  const struct {
    const char* name;
    std::size_t at;  // where the rare line stands
    const char* rare;
  } cases[] = {{"a rare key above at line 2", 1, "b"},
               {"a rare key below at line 3", 2, "0"},
               {"a rare key above in the middle", 50001, "aa"}};
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < 100000; ++i) lines.push_back(random() % 2 ? "a" : "A");
    lines[c.at] = c.rare;
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    const std::string expected = comb_sorted(lines, 0);
    for (const char* threads : {"2", "7"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + threads + " threads");
      ProgramRun run = zarix_run({}, input, {std::string("ZARIX_THREADS=") + threads});
      run.patience = std::chrono::seconds(60);
      const ProgramResult result = run_program(run);
      ASSERT_FALSE(result.timed_out) << "the sort did not end";
      EXPECT_EQ(0, result.status);
      EXPECT_TRUE(result.output == expected) << "the order differs from the comb sort's";
    }
  }
}

}  // namespace
