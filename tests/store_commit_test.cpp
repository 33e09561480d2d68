// Where the system counts memory as it is committed (Windows), the line store's block is made
// usable in steps as it fills, ahead of every line written. A table that passes a step takes
// every line, whether one thread stores the lines or several.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_stream.h"
#include "sort/run/run.h"
#include "tests/line_ends.h"

namespace {

struct Outcome {
  std::string output;
  std::string errors;
  int status = -1;
};

Outcome zarix(const std::string& input, std::int64_t budget, int threads) {
  Outcome outcome;
  platform::TextInput in = platform::input_from_text(input);
  platform::TextOutput output = platform::output_to_text(outcome.output);
  platform::TextOutput errors = platform::output_to_text(outcome.errors);
  sort::ResourcePlan settings;
  settings.budget = budget;
  settings.threads = threads;
  outcome.status = sort::run_zarix(0, nullptr, settings, in, output, errors);
  return outcome;
}

// 2^21 empty lines and the empty one the end of the input adds are 2^22 + 2 table entries of 4
// bytes: a table of more than 16 MiB, one step of 16 MiB and a little more. Room for them
// takes a block of more than 2^22 x 85 bytes.
TEST(StoreCommitTest, TableThatPassesACommitStepHoldsEveryLine) {
  const std::size_t lines = std::size_t{1} << 21;
  const std::string input(lines, '\n');
  const std::string expected = testing_support::line_ends(std::string(lines + 1, '\n'));
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const Outcome outcome = zarix(input, 400'000'000, threads);
    EXPECT_EQ("", outcome.errors);
    EXPECT_EQ(0, outcome.status);
    EXPECT_TRUE(expected == outcome.output)
        << expected.size() << " bytes expected, " << outcome.output.size() << " written";
  }
}

}  // namespace
