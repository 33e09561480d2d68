// Runs a built program as a user would: given arguments, standard input and settings, and
// returns what it wrote and how it ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProgramResult {
  std::string output;           // standard output
  std::string errors;           // the error stream
  int status = -1;              // exit status, or -1 when ended by a signal
  int signal = 0;               // the signal that ended it, or 0
  long peak_rss_kb = 0;         // the child's peak resident set, from wait4 (kB)
  std::size_t input_taken = 0;  // bytes of input written to the child (its pipe buffer included)
  bool timed_out = false;       // it ran past its patience and was killed
};

struct ProgramRun {
  std::string program;
  std::vector<std::string> arguments;
  std::string input;
  std::vector<std::string> environment;  // "NAME=value" settings, see program_environment
  std::string folder;                    // when set, the folder it runs in, else the tests' own
  std::string output_path;               // when set, standard output goes to this file instead
  long address_space_limit = 0;          // bytes, 0 for none
  long data_size_limit = 0;              // bytes, 0 for none
  std::size_t input_repeat = 1;  // `input` is fed this many times over: a large input, held once
  int input_fd = -1;   // when set, standard input is this open descriptor and `input` is unused
  int output_fd = -1;  // when set, standard output is this open descriptor (before output_path)
  int errors_fd = -1;  // when set, the error stream is this open descriptor
  bool block_broken_pipe_signal = false;   // SIGPIPE blocked: a closed pipe gives EPIPE instead
  bool ignore_broken_pipe_signal = false;  // SIGPIPE ignored, as some callers leave it
  // When set, a program still running after this long is killed (ProgramResult::timed_out):
  // a guard against a hang, never a measure of speed.
  std::chrono::milliseconds patience{0};
};

// The whole environment of a program under test: a few fixed settings (a PATH of the system's
// own tools, the C locale, universal time), then `settings` ("NAME=value", each replacing a
// setting of the same name; a bare "NAME" removes it). Of the caller's environment only the
// sanitizer runtimes' options pass, so that a run gives the same result whatever the caller
// has set.
std::vector<std::string> program_environment(const std::vector<std::string>& settings);

// Note: the peak resident set of a child counts the pages it shared with this process when it
// was started, so compare it with a run of the same program on a small input.
ProgramResult run_program(const ProgramRun& run);

// A run of the built zarix, or quilmard, with `arguments` on `input` (through a pipe) and the
// `settings` of its environment (see program_environment); a test sets the other fields of the
// run where it needs them.
inline ProgramRun zarix_run(std::vector<std::string> arguments = {}, std::string input = {},
                            std::vector<std::string> settings = {}) {
  ProgramRun run;
  run.program = ZARIX_PATH;
  run.arguments = std::move(arguments);
  run.input = std::move(input);
  run.environment = std::move(settings);
  return run;
}
inline ProgramRun quilmard_run(std::vector<std::string> arguments = {}, std::string input = {},
                               std::vector<std::string> settings = {}) {
  ProgramRun run = zarix_run(std::move(arguments), std::move(input), std::move(settings));
  run.program = QUILMARD_PATH;
  return run;
}

// The whole content of a file, or an empty string when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace testing_support
