// Runs of zarix on an input given through a pipe or an open file, for the tests that hold the
// ways of taking standard input to the same run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run_program.h"

namespace testing_support {

// zarix with `arguments` on `input` through a pipe, or on the open file `input_fd` when it is
// set, with ZARIX_THREADS `threads` and, unless empty, ZARIX_MEMORY `memory`.
inline ProgramResult zarix_on(const std::vector<std::string>& arguments, const std::string& input,
                              int input_fd, const std::string& threads,
                              const std::string& memory = "") {
  ProgramRun run = zarix_run(arguments, input, {"ZARIX_THREADS=" + threads});
  run.input_fd = input_fd;
  if (!memory.empty()) run.environment.push_back("ZARIX_MEMORY=" + memory);
  return run_program(run);
}

// The same output, messages and status.
inline void expect_same_run(const ProgramResult& expected, const ProgramResult& result) {
  EXPECT_EQ(expected.status, result.status);
  EXPECT_EQ(expected.errors, result.errors);
  EXPECT_TRUE(expected.output == result.output)
      << expected.output.size() << " bytes expected, " << result.output.size() << " written";
}

}  // namespace testing_support
