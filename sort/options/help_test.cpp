/*
 * Runs the help screen on in-memory streams and checks its output and its use of input. Each test
 * fills a HelpRun, passes it through show, then examines the collected strings or what is left to
 * read.
 */
#include "sort/options/help.h"

#include <gtest/gtest.h>

#include "common/line_reader.h"
#include "tests/memory_streams.h"
#include "tests/option_run.h"

namespace {

struct HelpRun {
  std::string output;
  std::string errors;
  platform::TextInput input;
};

void show(HelpRun& run, platform::TextInput* input) {
  platform::TextOutput out = testing_support::output_to_text(run.output);
  platform::TextOutput err = testing_support::output_to_text(run.errors);
  sort::Console console{&out, &err, input};
  sort::show_help(console);
  // Both streams are local, so they are flushed here, before the caller compares the strings.
  platform::flush_output(out);
  platform::flush_output(err);
}

TEST(ShowHelp, WritesBothPagesAndTakesOneKeyOfInput) {
  HelpRun run{"", "", testing_support::input_from_text("kxyz")};
  show(run, &run.input);
  testing_support::expect_help_screen(run.output);
  EXPECT_EQ("", run.errors);
  // The key is neither written nor used; the input goes on after it.
  common::LineReader reader{&run.input};
  char rest[8];
  // Of the four bytes in "kxyz" the pause takes one, which leaves three.
  EXPECT_EQ(3, common::read_text_line(reader, rest, sizeof rest));
  EXPECT_STREQ("xyz", rest);
}

TEST(ShowHelp, EndOfInputDoesNotStopIt) {
  HelpRun run{"", "", testing_support::input_from_text("")};
  show(run, &run.input);
  testing_support::expect_help_screen(run.output);
  HelpRun without_input{"", "", testing_support::input_from_text("")};
  // A null input must give the same output as an empty one.
  show(without_input, nullptr);
  EXPECT_EQ(run.output, without_input.output);
}

}  // namespace
