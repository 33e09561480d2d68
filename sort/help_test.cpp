#include "sort/help.h"

#include <gtest/gtest.h>

#include "tests/option_run.h"

namespace {

struct HelpRun {
  std::string output;
  std::string errors;
  platform::TextInput input;
};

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
  HelpRun run{"", "", platform::input_from_text("kxyz")};
  show(run, &run.input);
  testing_support::expect_help_screen(run.output);
  EXPECT_EQ("", run.errors);
  EXPECT_EQ(1u, run.input.pos);
  EXPECT_EQ('x', run.input.block[run.input.pos]);
}

TEST(ShowHelp, EndOfInputDoesNotStopIt) {
  HelpRun run{"", "", platform::input_from_text("")};
  show(run, &run.input);
  testing_support::expect_help_screen(run.output);
  HelpRun without_input{"", "", platform::input_from_text("")};
  show(without_input, nullptr);
  EXPECT_EQ(run.output, without_input.output);
}

// Carriage returns are dropped from the input, so the key is the first byte that remains.
TEST(ShowHelp, TakesTheKeyAfterTheInputRules) {
  HelpRun run{"", "", platform::input_from_text("\r\rab")};
  show(run, &run.input);
  EXPECT_EQ('b', run.input.block[run.input.pos]);
}

}  // namespace
