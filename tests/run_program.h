// Runs a built program as a user would: given arguments, standard input and settings, and
// returns what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  std::string output;  // standard output
  std::string errors;  // the error stream
  int status = -1;     // exit status, or -1 when ended by a signal
  int signal = 0;      // the signal that ended it, or 0
};

struct ProgramRun {
  std::string program;
  std::vector<std::string> arguments;
  std::string input;
  std::vector<std::string> environment;  // extra "NAME=value" settings
  std::string output_path;               // when set, standard output goes to this file instead
  long address_space_limit = 0;          // bytes, 0 for none
};

ProgramResult run_program(const ProgramRun& run);

// The whole content of a file, or an empty string when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace testing_support
