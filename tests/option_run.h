// Runs the zarix command line in memory, for the tests of the argument parser, the field-list
// arguments, the key window and the help screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sort/state/option_state.h"

namespace testing_support {

struct OptionRun {
  sort::OptionState options;
  std::vector<std::string> arguments;  // as the parser left them (it may change them)
  std::string output;                  // standard output
  std::string errors;                  // the error stream
  bool fatal_reported = false;
};

// parse_arguments over `arguments`, with `input` as standard input; with `derive`, then
// derive_key_window as the run does.
OptionRun parse_options(std::vector<std::string> arguments, bool derive = false,
                        std::string_view input = {});

// The banner, and the texts of one message behind it as the error stream gets them.
std::string banner();
std::string fatal(std::string_view text, std::string_view argument = {});
std::string warning(std::string_view text, std::string_view argument);

// Checks a whole help screen as standard output gets it: the banner and the signature line
// for their shape, every other byte as listed.
void expect_help_screen(const std::string& output);

// Every field of the option state, one per line, so that a failed comparison shows which.
std::string describe(const sort::OptionState& options);

}  // namespace testing_support
