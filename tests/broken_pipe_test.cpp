// Both programs with standard output on a pipe whose reader is gone, under the SIGPIPE
// disposition their caller gave them: at its default the signal ends the run, as it ends any
// filter; where the caller ignores it the failed write is reported and the run fails, and
// quilmard still reads its input to the end, so that the program feeding it is not cut off.
// Windows has no such signal: there the closed pipe is always the reported write error.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "tests/line_ends.h"
#include "tests/run_program.h"

namespace {

using testing_support::line_ends;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::quilmard_run;
using testing_support::run_program;
using testing_support::zarix_run;

// A pipe whose reading end is already closed: every write to it fails.
struct ClosedPipe {
#ifdef _WIN32
  ClosedPipe() {
    if (_pipe(ends, 4096, _O_BINARY) == 0) _close(ends[0]);
  }
  ~ClosedPipe() {
    _close(ends[1]);
  }
#else
  ClosedPipe() {
    if (pipe(ends) == 0) close(ends[0]);
  }
  ~ClosedPipe() {
    close(ends[1]);
  }
#endif
  int ends[2] = {-1, -1};
};

// File lines of a listing, which quilmard keeps: `count` of them make an input whose output
// fills many output blocks.
std::string file_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "AUTOEXEC BAT      194   6-26-23  10:18a\n";
  return lines;
}

struct Case {
  std::string name;
  ProgramRun run;
};

std::vector<Case> cases() {
  std::string many;
  for (long i = 0; i < 200000; ++i) many += "line " + std::to_string(i * 7919 % 200003) + "\n";
  return {
      {"zarix", zarix_run({}, "b\na\n")},
      {"zarix", zarix_run({"/R"}, many, {"ZARIX_THREADS=8"})},
      {"quilmard", quilmard_run({}, file_lines(3))},
      {"quilmard", quilmard_run({"/K"}, file_lines(100000))},
  };
}

// The case's run with standard output on the closed pipe.
ProgramRun closed_pipe_run(const Case& c, const ClosedPipe& closed) {
  ProgramRun run = c.run;
  run.output_fd = closed.ends[1];
  return run;
}

TEST(BrokenPipeTest, IgnoredSignalMakesTheClosedPipeAWriteError) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name + " on " + std::to_string(c.run.input.size()) + " bytes");
    ClosedPipe closed;
    ProgramRun run = closed_pipe_run(c, closed);
    run.ignore_broken_pipe_signal = true;
    const ProgramResult result = run_program(run);
    EXPECT_EQ(0, result.signal);
    EXPECT_EQ(line_ends(c.name + ": write error: Broken pipe\n"), result.errors);
    EXPECT_EQ(1, result.status);
  }
}

#ifndef _WIN32
TEST(BrokenPipeTest, DefaultSignalEndsTheRun) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name + " on " + std::to_string(c.run.input.size()) + " bytes");
    ClosedPipe closed;
    const ProgramResult result = run_program(closed_pipe_run(c, closed));
    EXPECT_EQ(SIGPIPE, result.signal);
    EXPECT_EQ("", result.errors);
  }
}
#endif

// The output meets the closed pipe when its first block goes out, long before the input ends.
TEST(BrokenPipeTest, QuilmardReadsItsInputToTheEndAfterTheWriteError) {
  const Case c{"quilmard", quilmard_run({}, file_lines(100000))};
  ClosedPipe closed;
  ProgramRun run = closed_pipe_run(c, closed);
  run.ignore_broken_pipe_signal = true;
  const ProgramResult reported = run_program(run);
  EXPECT_EQ(1, reported.status);
  EXPECT_EQ(c.run.input.size(), reported.input_taken);

#ifndef _WIN32
  // With the signal at its default the run ends at that first write: the input is cut off,
  // which shows that the input above was large enough to tell.
  run.ignore_broken_pipe_signal = false;
  const ProgramResult killed = run_program(run);
  EXPECT_EQ(SIGPIPE, killed.signal);
  EXPECT_LT(killed.input_taken, c.run.input.size());
#endif
}

}  // namespace
