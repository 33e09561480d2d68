// Where the system counts memory as it is committed (Windows), the line store's block is made
// usable in steps as it fills, ahead of every line written. A table that passes a step takes
// every line, whether one thread stores the lines or several.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/line_ends.h"
#include "tests/zarix_in_process.h"

namespace {

// 2^21 empty lines and the empty one the end of the input adds are 2^22 + 2 table entries of 4
// bytes: a table of more than 16 MiB, one step of 16 MiB and a little more. Room for them
// takes a block of more than 2^22 x 85 bytes.
TEST(StoreCommitTest, TableThatPassesACommitStepHoldsEveryLine) {
  const std::size_t lines = std::size_t{1} << 21;
  const std::string input(lines, '\n');
  const std::string expected = testing_support::line_ends(std::string(lines + 1, '\n'));
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const testing_support::Outcome outcome = testing_support::run_zarix_in_process(
        {}, input, testing_support::run_plan(threads, 400'000'000));
    EXPECT_EQ("", outcome.errors);
    EXPECT_EQ(0, outcome.status);
    EXPECT_TRUE(expected == outcome.output)
        << expected.size() << " bytes expected, " << outcome.output.size() << " written";
  }
}

}  // namespace
