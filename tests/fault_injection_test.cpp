// Both programs under faults of their surroundings: memory that cannot be claimed, standard
// output that cannot be written, standard input that cannot be read, and inputs and argument
// lists far beyond what the programs are made for. None of them may crash, hang on to memory
// in proportion to the input, or report a failure as success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/run_program.h"

namespace {

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_program;

// The address and thread sanitizers reserve shadow memory far beyond any address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SHADOW_MEMORY_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SHADOW_MEMORY_SANITIZER 1
#endif
#endif

ProgramRun zarix_run(std::string input, std::vector<std::string> arguments = {}) {
  ProgramRun run;
  run.program = ZARIX_PATH;
  run.input = std::move(input);
  run.arguments = std::move(arguments);
  return run;
}

ProgramRun quilmard_run(std::string input, std::vector<std::string> arguments = {}) {
  ProgramRun run = zarix_run(std::move(input), std::move(arguments));
  run.program = QUILMARD_PATH;
  return run;
}

// The banner ahead of a message: from its leading line feed to its closing empty line.
std::string strip_banner(const std::string& errors) {
  if (errors.rfind("\nZARIX 1.0,", 0) != 0) return "(no banner) " + errors;
  std::size_t end = errors.find("\n\n", 1);
  return end == std::string::npos ? "(unfinished banner) " + errors : errors.substr(end + 2);
}

// A descriptor that fails every read with EISDIR.
struct DirectoryInput {
  DirectoryInput() : fd(open(".", O_RDONLY | O_DIRECTORY)) {}
  ~DirectoryInput() { close(fd); }
  int fd;
};

// A pipe whose reading end is already closed: every write to it fails.
struct ClosedPipe {
  ClosedPipe() {
    if (pipe(ends) == 0) close(ends[0]);
  }
  ~ClosedPipe() { close(ends[1]); }
  int ends[2] = {-1, -1};
};

// Standard output on a device that is always full: the write error is reported and the run
// fails. Returns the result for checks of the program's own.
ProgramResult expect_full_device_write_error(ProgramRun run, const std::string& name) {
  run.output_path = "/dev/full";
  ProgramResult result = run_program(run);
  EXPECT_EQ(name + ": write error: No space left on device\n", result.errors);
  EXPECT_EQ(1, result.status);
  return result;
}

// Standard output on a pipe whose reader is gone: with the usual signal disposition the
// program ends by SIGPIPE, as filters do; with the signal blocked the write fails with EPIPE,
// which is reported. Never status 0.
void expect_closed_pipe_fails(ProgramRun run, const std::string& name) {
  ClosedPipe closed;
  run.output_fd = closed.ends[1];
  ProgramResult killed = run_program(run);
  EXPECT_EQ(SIGPIPE, killed.signal);
  EXPECT_NE(0, killed.status);

  run.block_broken_pipe_signal = true;
  ProgramResult reported = run_program(run);
  EXPECT_EQ(0, reported.signal);
  EXPECT_EQ(name + ": write error: Broken pipe\n", reported.errors);
  EXPECT_EQ(1, reported.status);
}

// Standard input whose first read fails: that is the end of the input, so the run is that of
// an empty input, one empty line.
void expect_read_error_is_end_of_input(ProgramRun run) {
  DirectoryInput directory;
  ASSERT_GE(directory.fd, 0);
  run.input_fd = directory.fd;
  ProgramResult result = run_program(run);
  EXPECT_EQ("\n", result.output);
  EXPECT_EQ("", result.errors);
  EXPECT_EQ(0, result.status);
}

TEST(ZarixFaultTest, MemoryClaimRefusedEndsAbnormally) {
#ifdef SHADOW_MEMORY_SANITIZER
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
  // Each budget is too large for the address-space limit; the last is the largest allowed.
  for (const char* budget : {"300000000", "1000000000", "2147483647"}) {
    SCOPED_TRACE(budget);
    ProgramRun run = zarix_run("b\na\n");
    run.environment = {std::string("ZARIX_MEMORY=") + budget};
    run.address_space_limit = 256L << 20;
    ProgramResult result = run_program(run);
    EXPECT_EQ("", result.output);
    EXPECT_EQ("FATAL ERROR: UNABLE TO ALLOCATE MEMORY\nAbnormal program termination\r\n",
              strip_banner(result.errors));
    EXPECT_EQ(3, result.status);
  }
  // A budget that fits the same limit sorts as usual: the limit alone does no harm.
  ProgramRun fits = zarix_run("b\na\n");
  fits.environment = {"ZARIX_MEMORY=100000000"};
  fits.address_space_limit = 256L << 20;
  ProgramResult result = run_program(fits);
  EXPECT_EQ("\na\nb\n", result.output);
  EXPECT_EQ("", result.errors);
  EXPECT_EQ(0, result.status);
}

TEST(ZarixFaultTest, OutputOnAFullDeviceIsAWriteError) {
  // A small output and one larger than the output block.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "line " + std::to_string(i) + "\n";
  for (const std::string& input : {std::string("b\na\n"), many}) {
    SCOPED_TRACE(input.size());
    expect_full_device_write_error(zarix_run(input), "zarix");
  }
}

TEST(ZarixFaultTest, ErrorStreamOnAFullDeviceChangesNothingElse) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // Nothing to say, a fatal error, a warning: each run ends as it does when its messages can
  // be written.
  const std::vector<std::vector<std::string>> argument_sets = {{}, {"/X"}, {"/+3", "/+9", "/5"}};
  for (const auto& arguments : argument_sets) {
    SCOPED_TRACE(arguments.empty() ? "no arguments" : arguments[0]);
    ProgramResult usual = run_program(zarix_run("b\na\n", arguments));
    ProgramRun run = zarix_run("b\na\n", arguments);
    run.errors_fd = full;
    ProgramResult result = run_program(run);
    EXPECT_EQ(usual.output, result.output);
    EXPECT_EQ(usual.status, result.status);
    EXPECT_EQ(0, result.signal);
  }
  // Neither stream can be written: still a failure.
  ProgramRun both = zarix_run("b\na\n");
  both.errors_fd = full;
  both.output_path = "/dev/full";
  EXPECT_EQ(1, run_program(both).status);
  close(full);
}

TEST(ZarixFaultTest, OutputOnAClosedPipeNeverEndsAsSuccess) {
  expect_closed_pipe_fails(zarix_run("b\na\n"), "zarix");
}

// Output gathered by 8 threads: the first failed write is reported (or ends the run by SIGPIPE)
// as with one thread.
TEST(ZarixFaultTest, ThreadedOutputOnAFullDeviceOrAClosedPipeFails) {
  std::string many;
  for (long i = 0; i < 300000; ++i) many += "line " + std::to_string(i * 7919 % 300007) + "\n";
  ProgramRun run = zarix_run(many);
  run.environment = {"ZARIX_THREADS=8"};
  expect_full_device_write_error(run, "zarix");
  expect_closed_pipe_fails(run, "zarix");
}

TEST(ZarixFaultTest, ReadErrorOnInputIsTheEndOfInput) {
  expect_read_error_is_end_of_input(zarix_run(""));
}

TEST(ZarixFaultTest, HundredMegabyteLineIsRefusedWithoutReadingItAll) {
  ProgramResult small = run_program(zarix_run("b\na\n"));
  ASSERT_EQ(0, small.status);

  ProgramRun run = zarix_run(std::string(1 << 20, 'x'));
  run.input_repeat = 100;  // 100 MiB without a line feed
  ProgramResult result = run_program(run);
  EXPECT_EQ("", result.output);
  EXPECT_EQ("\nLINE TOO LONG", result.errors);
  EXPECT_EQ(1, result.status);
  // It stops after its first input block: far less than the line was taken ...
  EXPECT_LT(result.input_taken, std::size_t{8} << 20);
  // ... and its memory stays that of a small run.
  EXPECT_LT(result.peak_rss_kb, small.peak_rss_kb + 16 * 1024)
      << "small run " << small.peak_rss_kb << " kB";
}

TEST(ZarixFaultTest, StringSpaceExhaustedByALargeInput) {
  // 1,000,000 bytes of budget hold about 4,700 lines of 100 characters; 200,000 are given.
  std::string line(100, 'y');
  line += '\n';
  ProgramRun run = zarix_run(line);
  run.input_repeat = 200000;
  run.environment = {"ZARIX_MEMORY=1000000"};
  ProgramResult result = run_program(run);
  EXPECT_EQ("", result.output);
  EXPECT_EQ("\nFATAL ERROR: NOT ENOUGH STRING SPACE\n", strip_banner(result.errors));
  EXPECT_EQ(1, result.status);
  EXPECT_LT(result.input_taken, run.input.size() * run.input_repeat);
}

TEST(ZarixFaultTest, InputsOfOnlyControlBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"only Ctrl-Z", std::string(1000, '\x1A'), "\n"},
      {"only carriage returns", std::string(100000, '\r'), "\n"},
      // 1000 zero bytes are seven reads of 134 bytes and a rest, each an empty text.
      {"only zero bytes", std::string(1000, '\0'), std::string(8, '\n')},
      {"zero bytes and line feeds", std::string("\0\n\0\n", 4), "\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult result = run_program(zarix_run(c.input));
    EXPECT_EQ(c.output, result.output);
    EXPECT_EQ("", result.errors);
    EXPECT_EQ(0, result.status);
  }
}

TEST(ZarixFaultTest, HugeArgumentsAndArgumentLists) {
  const std::string digits(99998, '9');  // reads as 2147483647, whose low 16 bits are -1
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
    std::string message;  // behind the banner; empty for none
    int status;
  };
  const std::string unknown = "/X" + std::string(99998, 'x');
  const Case cases[] = {
      {"an unrecognized argument of 100,000 characters",
       {unknown},
       "",
       "\nFATAL ERROR: UNRECOGNIZED ARGUMENT " + unknown + "\n",
       1},
      // -1 taken as its absolute value: column 1, the whole line.
      {"a column of 100,000 characters", {"/+" + digits}, "\na\nB\nc\n", "", 0},
      {"a width of 100,000 characters", {"/" + digits}, "\na\nB\nc\n", "", 0},
      {"10,000 arguments that change nothing", std::vector<std::string>(10000, "/B"), "\na\nB\nc\n",
       "", 0},
      {"10,000 column arguments", std::vector<std::string>(10000, "/+5"), "",
       "\nFATAL ERROR: TOO MANY COLUMN ARGUMENTS - /+5\n", 1},
      {"10,000 reversed fields", std::vector<std::string>(10000, "/R3"), "",
       "\nFATAL ERROR: TOO MANY FIELD NUMBER ARGUMENTS - /R3\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult result = run_program(zarix_run("c\na\nB\n", c.arguments));
    EXPECT_EQ(c.output, result.output);
    EXPECT_EQ(c.message, c.message.empty() ? result.errors : strip_banner(result.errors));
    EXPECT_EQ(c.status, result.status);
  }
}

TEST(QuilmardFaultTest, OutputOnAFullDeviceIsAWriteError) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "FILE" + std::to_string(i) + "  TXT     12\n";
  for (const std::string& input : {std::string("A        TXT       12\n"), many}) {
    SCOPED_TRACE(input.size());
    ProgramResult result = expect_full_device_write_error(quilmard_run(input), "quilmard");
    // The input is still read to its end, so that the writer feeding it is never cut off.
    EXPECT_EQ(input.size(), result.input_taken);
  }
}

TEST(QuilmardFaultTest, OutputOnAClosedPipeNeverEndsAsSuccess) {
  expect_closed_pipe_fails(quilmard_run("A        TXT       12\n"), "quilmard");
}

TEST(QuilmardFaultTest, ReadErrorOnInputIsTheEndOfInput) {
  expect_read_error_is_end_of_input(quilmard_run(""));
}

TEST(QuilmardFaultTest, HundredMegabyteLineStreamsInBoundedMemory) {
  ProgramRun small_run = quilmard_run("A        TXT       12\n");
  small_run.output_path = "/dev/null";
  ProgramResult small = run_program(small_run);
  ASSERT_EQ(0, small.status);

  // Read in pieces of 132 characters, each a file line of its own, all written.
  ProgramRun run = quilmard_run(std::string(1 << 20, 'x'));
  run.input_repeat = 100;
  run.output_path = "/dev/null";
  ProgramResult result = run_program(run);
  EXPECT_EQ("", result.errors);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(run.input.size() * run.input_repeat, result.input_taken);
  EXPECT_LT(result.peak_rss_kb, small.peak_rss_kb + 16 * 1024)
      << "small run " << small.peak_rss_kb << " kB";
}

TEST(QuilmardFaultTest, InputsOfOnlyControlBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"only Ctrl-Z", std::string(1000, '\x1A'), "\n"},
      {"only carriage returns", std::string(100000, '\r'), "\n"},
      // 1000 zero bytes are seven reads of 132 bytes and a rest, each an empty file line.
      {"only zero bytes", std::string(1000, '\0'), std::string(8, '\n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* option : {"/K", "/X"}) {
      SCOPED_TRACE(option);
      ProgramResult result = run_program(quilmard_run(c.input, {option}));
      EXPECT_EQ(c.output, result.output);
      EXPECT_EQ("", result.errors);
      EXPECT_EQ(0, result.status);
    }
  }
}

TEST(QuilmardFaultTest, HugeArgumentsAndArgumentLists) {
  const std::string line = "LONGNAME TXT      1234  1-01-80  12:00a";
  const std::string unknown = "/Q" + std::string(99998, 'q');
  // 2147483647 in 16 bits is -1: a negative cut column, so lines are written whole.
  ProgramResult whole = run_program(quilmard_run(line, {"/X" + std::string(99998, '9')}));
  EXPECT_EQ(line + "\n", whole.output);
  EXPECT_EQ(0, whole.status);

  ProgramResult rejected = run_program(quilmard_run(line, {unknown}));
  EXPECT_EQ("", rejected.output);
  EXPECT_NE(std::string::npos,
            rejected.errors.find("\n ERROR: UNRECOGNIZED COMMAND: " + unknown + "\n"));
  EXPECT_EQ(1, rejected.status);

  ProgramResult many = run_program(quilmard_run(line, std::vector<std::string>(10000, "/x9")));
  EXPECT_EQ(line.substr(0, 9) + "\n", many.output);
  EXPECT_EQ(0, many.status);

  // Every rejected option gets its own message.
  ProgramResult messages = run_program(quilmard_run(line, std::vector<std::string>(10000, "/Q")));
  EXPECT_EQ("", messages.output);
  std::size_t count = 0;
  for (std::size_t at = messages.errors.find("UNRECOGNIZED COMMAND: /Q\n"); at != std::string::npos;
       at = messages.errors.find("UNRECOGNIZED COMMAND: /Q\n", at + 1))
    ++count;
  EXPECT_EQ(10000u, count);
  EXPECT_EQ(1, messages.status);
}

}  // namespace
