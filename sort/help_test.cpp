/*
 * Runs the help screen against in-memory streams and checks what it writes and how much input it
 * takes, whether input is waiting, already buffered, empty or absent.
 */
#include "sort/help.h"

#include <gtest/gtest.h>

#include "tests/option_run.h"

namespace {

struct HelpRun {
  std::string output;
  std::string errors;
  platform::TextInput input;
};

// `input` may be null, which leaves the console without an input stream. Both outputs are flushed
// before returning, so callers can compare the strings in `run` straight away.
void show(HelpRun& run, platform::TextInput* input) {
  platform::TextOutput out = platform::output_to_text(run.output);
  platform::TextOutput err = platform::output_to_text(run.errors);
  sort::Console console{&out, &err};
  console.input = input;
  sort::show_help(console);
  platform::flush_output(out);
  platform::flush_output(err);
}

TEST(ShowHelp, WritesBothPagesAndTakesOneByteOfInput) {
  HelpRun run{"", "", platform::input_from_text("\rkxyz")};
  show(run, &run.input);
  testing_support::expect_help_screen(run.output);
  EXPECT_EQ("", run.errors);
  // One byte of the stream, as it stands.
  EXPECT_EQ(1u, run.input.memory_read);
}

// A byte that is already in the input block is the one taken.
TEST(ShowHelp, TakesABufferedByteFirst) {
  HelpRun run{"", "", platform::input_from_text("ab")};
  // Filling first puts the text in the block, so `pos` going to 1 shows that 'a' was taken and 'b'
  // left.
  ASSERT_TRUE(platform::fill_input(run.input));
  show(run, &run.input);
  EXPECT_EQ(1u, run.input.pos);
}

TEST(ShowHelp, EndOfInputDoesNotStopIt) {
  HelpRun run{"", "", platform::input_from_text("")};
  show(run, &run.input);
  testing_support::expect_help_screen(run.output);
  HelpRun without_input{"", "", platform::input_from_text("")};
  show(without_input, nullptr);
  EXPECT_EQ(run.output, without_input.output);
}

}  // namespace
