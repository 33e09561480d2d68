// Both programs under faults of their surroundings: memory that cannot be claimed, standard
// output that cannot be written, standard input that cannot be read, and inputs and argument
// lists far beyond what the programs are made for. None of them may crash, hang on to memory
// in proportion to the input, or report a failure as success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/run_program.h"
#include "tests/sanitizers.h"

namespace {

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::quilmard_run;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::zarix_run;

// What follows the banner ahead of a message. The banner runs from its leading line feed and
// the name-and-version line through five text lines to its closing empty line; any other shape
// is named in front of the whole text, so that the comparison fails and shows it.
std::string strip_banner(const std::string& errors) {
  if (errors.rfind("\nZARIX 1.0,", 0) != 0) return "(no banner) " + errors;
  const std::size_t end = errors.find("\n\n", 1);
  if (end == std::string::npos) return "(unfinished banner) " + errors;
  const auto lines = std::count(errors.begin(), errors.begin() + end + 2, '\n');
  if (lines != 7) return "(banner of " + std::to_string(lines) + " line feeds) " + errors;
  return errors.substr(end + 2);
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

// Standard input whose first read fails: that ends the input as its end would, so the output
// is that of an empty input, one empty line; then the read error is reported and the run fails.
void expect_read_error_fails_the_run(ProgramRun run, const std::string& name) {
  DirectoryInput directory;
  ASSERT_GE(directory.fd, 0);
  run.input_fd = directory.fd;
  ProgramResult result = run_program(run);
  EXPECT_EQ("\n", result.output);
  EXPECT_EQ(name + ": read error: Is a directory\n", result.errors);
  EXPECT_EQ(1, result.status);
}

// Runs `run` with standard input and output on pipes in non-blocking mode, as another program
// sharing them may leave them: the input comes late and in pieces, and the output is taken
// late, so that reads and writes find the pipes empty or full. Returns what was written.
ProgramResult run_on_non_blocking_pipes(ProgramRun run) {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  // Closed on exec: the program must hold no writing end of its own input.
  EXPECT_EQ(0, pipe2(in, O_CLOEXEC));
  EXPECT_EQ(0, pipe2(out, O_CLOEXEC));
  fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
  fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
  const std::string input = run.input;
  std::thread writer([&] {
    for (std::size_t at = 0; at < input.size();) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const ssize_t put =
          write(in[1], input.data() + at, std::min<std::size_t>(input.size() - at, 50000));
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    close(in[1]);
  });
  std::string output;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char block[4096];
    for (ssize_t got; (got = read(out[0], block, sizeof block)) > 0;) {
      output.append(block, static_cast<std::size_t>(got));
    }
  });
  run.input_fd = in[0];
  run.output_fd = out[1];
  ProgramResult result = run_program(run);
  close(in[0]);
  close(out[1]);
  writer.join();
  reader.join();
  close(out[0]);
  result.output = output;
  return result;
}

// Lines enough to fill a pipe several times over.
std::string many_lines() {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "line " + std::to_string((i * 7919) % 20000) + " of many\n";
  }
  return text;
}

TEST(ZarixFaultTest, MemoryClaimRefusedEndsAbnormally) {
  if (testing_support::kShadowMemorySanitizer) {
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
  }
  // Each budget is too large for the address-space limit; the last is the largest allowed.
  // A budget that is set is claimed as given, whatever the limit.
  for (const char* budget :
       {"300000000", "1000000000", "2000000000", "2147483648", "9223372036854775807"}) {
    SCOPED_TRACE(budget);
    ProgramRun run = zarix_run({}, "b\na\n");
    run.environment = {std::string("ZARIX_MEMORY=") + budget};
    run.address_space_limit = 256L << 20;
    ProgramResult result = run_program(run);
    EXPECT_EQ("", result.output);
    EXPECT_EQ("FATAL ERROR: UNABLE TO ALLOCATE MEMORY\nAbnormal program termination\r\n",
              strip_banner(result.errors));
    EXPECT_EQ(3, result.status);
  }
  // A budget that fits the same limit sorts as usual: the limit alone does no harm.
  ProgramRun fits = zarix_run({}, "b\na\n");
  fits.environment = {"ZARIX_MEMORY=100000000"};
  fits.address_space_limit = 256L << 20;
  ProgramResult result = run_program(fits);
  EXPECT_EQ("\na\nb\n", result.output);
  EXPECT_EQ("", result.errors);
  EXPECT_EQ(0, result.status);
}

// A budget far beyond the physical memory is the user's choice: where the system grants the
// reservation (its pages cost nothing until written), the run sorts.
TEST(ZarixFaultTest, BudgetBeyondPhysicalMemoryIsTakenWhenGranted) {
  if (testing_support::kShadowMemorySanitizer) {
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no address space for such a block";
  }
  if (testing_support::read_file("/proc/sys/vm/overcommit_memory") == "2\n") {
    GTEST_SKIP() << "the system refuses every reservation beyond its commit limit";
  }
  ProgramRun run = zarix_run({}, "b\na\n");
  run.environment = {"ZARIX_MEMORY=1099511627776"};  // 1 TiB
  ProgramResult result = run_program(run);
  EXPECT_EQ("\na\nb\n", result.output);
  EXPECT_EQ("", result.errors);
  EXPECT_EQ(0, result.status);
}

// Without ZARIX_MEMORY the budget is bounded by the process's own limits: under an
// address-space or a data-size limit the run sorts, where the block of the available memory
// could not be claimed.
TEST(ZarixFaultTest, DefaultBudgetKeepsWithinTheProcessLimits) {
  if (testing_support::kShadowMemorySanitizer) {
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
  }
  struct Case {
    const char* what;
    long address_space;
    long data_size;
  } cases[] = {
      {"address space of 200,000 kB", 200000L << 10, 0},
      {"data size of 100,000 kB", 0, 100000L << 10},
      {"both", 200000L << 10, 100000L << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* threads : {"ZARIX_THREADS=1", "ZARIX_THREADS=256"}) {
      SCOPED_TRACE(threads);
      ProgramRun run = zarix_run({}, "b\na\n");
      run.environment = {threads};
      run.address_space_limit = c.address_space;
      run.data_size_limit = c.data_size;
      ProgramResult result = run_program(run);
      EXPECT_EQ("\na\nb\n", result.output);
      EXPECT_EQ("", result.errors);
      EXPECT_EQ(0, result.status);
    }
  }
}

// Distinct lines of 20 to 80 upper-case letters and digits, none blank: their keys are the
// lines themselves, so the order written is their byte order, with the empty line that the end
// of the input adds in front.
std::vector<std::string> distinct_lines(int count) {
  std::vector<std::string> lines;
  lines.reserve(count);
  std::uint32_t state = 12345;
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    const int length = 20 + static_cast<int>((state >> 8) % 61);
    std::string line;
    for (int k = 0; k < length - 8; ++k) {
      state = state * 1103515245u + 12345u;
      line += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[(state >> 16) % 36];
    }
    char number[16];
    std::snprintf(number, sizeof number, "%08d", i);
    lines.push_back(line + number);
  }
  return lines;
}

TEST(ZarixFaultTest, MillionLinesSortUnderTheProcessLimits) {
  if (testing_support::kShadowMemorySanitizer) {
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
  }
  std::vector<std::string> lines = distinct_lines(1000000);
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  std::sort(lines.begin(), lines.end());
  std::string expected = "\n";
  for (const std::string& line : lines) expected += line + "\n";

  struct Case {
    const char* what;
    long address_space;
    long data_size;
  } cases[] = {
      {"address space of 1,000,000 kB", 1000000L << 10, 0},
      {"data size of 800,000 kB", 0, 800000L << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run = zarix_run({}, input);
    run.address_space_limit = c.address_space;
    run.data_size_limit = c.data_size;
    ProgramResult result = run_program(run);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.errors);
    EXPECT_TRUE(result.output == expected) << result.output.size() << " bytes written";
  }
}

// A limit too tight for the input ends with the string-space message, never with the claim
// failure.
TEST(ZarixFaultTest, InputBeyondTheLimitGetsTheStringSpaceMessage) {
  if (testing_support::kShadowMemorySanitizer) {
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
  }
  ProgramRun run = zarix_run({}, std::string(99, 'x') + "\n");
  run.input_repeat = 1000000;  // 100 MB of lines
  run.data_size_limit = 60000L << 10;
  ProgramResult result = run_program(run);
  EXPECT_EQ("", result.output);
  EXPECT_EQ("\nFATAL ERROR: NOT ENOUGH STRING SPACE\n", strip_banner(result.errors));
  EXPECT_EQ(1, result.status);
}

// How a run under a limit ended, in a form that compares across thread counts: sorted with
// the expected output, stopped by one of the input phase's messages, or the claim failure.
std::string limited_outcome(const ProgramResult& result, const std::string& expected) {
  if (result.signal != 0) return "ended by signal " + std::to_string(result.signal);
  if (result.status == 0) {
    if (result.output != expected)
      return "status 0, " + std::to_string(result.output.size()) + " bytes, not the sorted output";
    return result.errors.empty() ? "sorted" : "sorted, with messages: " + result.errors;
  }
  const std::string message = strip_banner(result.errors);
  if (!result.output.empty()) return "stopped, with output: " + message;
  if (result.status == 1 && (message == "\nFATAL ERROR: NOT ENOUGH STRING SPACE\n" ||
                             message == "\nFATAL ERROR: NOT ENOUGH TABLE ENTRIES\n")) {
    return "stopped: " + message;
  }
  if (result.status == 3 &&
      message == "FATAL ERROR: UNABLE TO ALLOCATE MEMORY\nAbnormal program termination\r\n") {
    return "claim failed";
  }
  return "status " + std::to_string(result.status) + ": " + result.errors;
}

bool designed(const std::string& outcome) {
  return outcome == "sorted" || outcome == "claim failed" || outcome.rfind("stopped: ", 0) == 0;
}

// Lines of a word, a number and a time, numbered so that every line is distinct.
std::string limit_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const int n = (i * 7919) % count;
    text += "name" + std::to_string(n % 97) + " " + std::to_string(n) + " " +
            std::to_string(1 + n % 12) + ":" + std::to_string(10 + n % 50) + "pm\n";
  }
  return text;
}

// Under address-space and data-size limits from a few MB up, with the budget found or set near
// the limit, every run sorts, stops with an input-phase message, or fails the claim, and the
// thread count never changes which; quilmard ends with 0 or 1. No run ends by a signal.
TEST(ZarixFaultTest, EveryLimitEndsAsDesignedWhateverTheThreads) {
  if (testing_support::kShadowMemorySanitizer) {
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limits";
  }
  constexpr long kMB = 1L << 20;
  struct Keys {
    const char* what;
    std::vector<std::string> arguments;
  };
  const Keys keys[] = {{"window keys", {}},
                       {"field keys", {"/$1", "/N2", "/T3"}},
                       {"a window of the O split", {"/O4.4", "/+3"}}};
  struct Input {
    const char* what;
    std::string text;
    std::vector<long> address_limits;
    std::vector<long> data_limits;
  };
  const Input inputs[] = {
      {"200 lines",
       limit_lines(200),
       {8, 10, 12, 16, 24, 40, 64, 128},
       {2, 3, 4, 6, 8, 12, 24, 64}},
      {"100,000 lines", limit_lines(100000), {40, 96, 300}, {12, 40, 200}},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.what);
    for (const Keys& key : keys) {
      SCOPED_TRACE(key.what);
      ProgramRun unlimited = zarix_run(key.arguments, input.text);
      unlimited.environment = {"ZARIX_THREADS=1"};
      const ProgramResult reference = run_program(unlimited);
      ASSERT_EQ(0, reference.status) << reference.errors;
      for (const bool data : {false, true}) {
        for (const long megabytes : data ? input.data_limits : input.address_limits) {
          const long limit = megabytes * kMB;
          for (const bool near_limit : {false, true}) {
            SCOPED_TRACE((data ? "data size " : "address space ") + std::to_string(megabytes) +
                         " MB, " + (near_limit ? "ZARIX_MEMORY near it" : "budget found"));
            std::string first;
            for (const char* threads : {"1", "15", "256"}) {
              ProgramRun run = zarix_run(key.arguments, input.text);
              run.environment = {std::string("ZARIX_THREADS=") + threads};
              if (near_limit) {
                run.environment.push_back("ZARIX_MEMORY=" + std::to_string(limit / 10 * 9));
              }
              (data ? run.data_size_limit : run.address_space_limit) = limit;
              const std::string outcome = limited_outcome(run_program(run), reference.output);
              EXPECT_TRUE(designed(outcome)) << threads << " threads: " << outcome;
              if (first.empty()) first = outcome;
              EXPECT_EQ(first, outcome) << threads << " threads";
            }
          }
        }
      }
    }
  }
  // quilmard under the same small limits.
  const std::string listing =
      read_file(std::string(TEST_DATA_DIR) + "/../../examples/dos-c-work.txt");
  const ProgramResult expected = run_program(quilmard_run({"/K"}, listing));
  ASSERT_EQ(0, expected.status);
  for (const bool data : {false, true}) {
    for (const long megabytes :
         data ? std::vector<long>{2, 3, 4, 8} : std::vector<long>{8, 10, 16}) {
      SCOPED_TRACE((data ? "data size " : "address space ") + std::to_string(megabytes) + " MB");
      ProgramRun run = quilmard_run({"/K"}, listing);
      (data ? run.data_size_limit : run.address_space_limit) = megabytes * kMB;
      const ProgramResult result = run_program(run);
      EXPECT_EQ(0, result.signal);
      EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status;
      if (result.status == 0) {
        EXPECT_EQ(expected.output, result.output);
      }
    }
  }
}

TEST(ZarixFaultTest, OutputOnAFullDeviceIsAWriteError) {
  // A small output and one larger than the output block.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "line " + std::to_string(i) + "\n";
  for (const std::string& input : {std::string("b\na\n"), many}) {
    SCOPED_TRACE(input.size());
    expect_full_device_write_error(zarix_run({}, input), "zarix");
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
    ProgramResult usual = run_program(zarix_run(arguments, "b\na\n"));
    ProgramRun run = zarix_run(arguments, "b\na\n");
    run.errors_fd = full;
    ProgramResult result = run_program(run);
    EXPECT_EQ(usual.output, result.output);
    EXPECT_EQ(usual.status, result.status);
    EXPECT_EQ(0, result.signal);
  }
  // Neither stream can be written: still a failure.
  ProgramRun both = zarix_run({}, "b\na\n");
  both.errors_fd = full;
  both.output_path = "/dev/full";
  EXPECT_EQ(1, run_program(both).status);
  close(full);
}

TEST(ZarixFaultTest, OutputOnAClosedPipeNeverEndsAsSuccess) {
  expect_closed_pipe_fails(zarix_run({}, "b\na\n"), "zarix");
}

// Output gathered by 8 threads: the first failed write is reported (or ends the run by SIGPIPE)
// as with one thread.
TEST(ZarixFaultTest, ThreadedOutputOnAFullDeviceOrAClosedPipeFails) {
  std::string many;
  for (long i = 0; i < 300000; ++i) many += "line " + std::to_string(i * 7919 % 300007) + "\n";
  ProgramRun run = zarix_run({}, many);
  run.environment = {"ZARIX_THREADS=8"};
  expect_full_device_write_error(run, "zarix");
  expect_closed_pipe_fails(run, "zarix");
}

TEST(ZarixFaultTest, ReadErrorOnInputFailsTheRun) {
  expect_read_error_fails_the_run(zarix_run({}, ""), "zarix");
  // A message that stops the run first leaves the input unread: no read error is met.
  DirectoryInput directory;
  ProgramRun stopped = zarix_run({"names.txt"}, "");
  stopped.input_fd = directory.fd;
  const ProgramResult result = run_program(stopped);
  EXPECT_EQ("", result.output);
  EXPECT_EQ("\nFATAL ERROR: DEFECTIVE ARGUMENT names.txt\n", strip_banner(result.errors));
  EXPECT_EQ(1, result.status);
}

TEST(ZarixFaultTest, HundredMegabyteLineIsRefusedWithoutReadingItAll) {
  ProgramResult small = run_program(zarix_run({}, "b\na\n"));
  ASSERT_EQ(0, small.status);

  ProgramRun run = zarix_run({}, std::string(1 << 20, 'x'));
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
  ProgramRun run = zarix_run({}, line);
  run.input_repeat = 200000;
  run.environment = {"ZARIX_MEMORY=1000000"};
  ProgramResult result = run_program(run);
  EXPECT_EQ("", result.output);
  EXPECT_EQ("\nFATAL ERROR: NOT ENOUGH STRING SPACE\n", strip_banner(result.errors));
  EXPECT_EQ(1, result.status);
  EXPECT_LT(result.input_taken, run.input.size() * run.input_repeat);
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
    ProgramResult result = run_program(zarix_run(c.arguments, "c\na\nB\n"));
    EXPECT_EQ(c.output, result.output);
    EXPECT_EQ(c.message, c.message.empty() ? result.errors : strip_banner(result.errors));
    EXPECT_EQ(c.status, result.status);
  }
}

TEST(QuilmardFaultTest, OutputOnAFullDeviceIsAWriteError) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "FILE" + std::to_string(i) + "  TXT     12\n";
  // A single file line, one larger than the output block, and a listing with its
  // directory line kept.
  const std::vector<ProgramRun> runs = {
      quilmard_run({}, "A        TXT       12\n"), quilmard_run({}, many),
      quilmard_run({"/K"},
                   read_file(std::string(TEST_DATA_DIR) + "/../../examples/dos-c-work.txt"))};
  for (const ProgramRun& run : runs) {
    SCOPED_TRACE(run.input.size());
    ASSERT_FALSE(run.input.empty());
    ProgramResult result = expect_full_device_write_error(run, "quilmard");
    // The input is still read to its end, so that the writer feeding it is never cut off.
    EXPECT_EQ(run.input.size(), result.input_taken);
  }
}

TEST(QuilmardFaultTest, OutputOnAClosedPipeNeverEndsAsSuccess) {
  expect_closed_pipe_fails(quilmard_run({}, "A        TXT       12\n"), "quilmard");
}

TEST(QuilmardFaultTest, ReadErrorOnInputFailsTheRun) {
  expect_read_error_fails_the_run(quilmard_run({}, ""), "quilmard");
}

TEST(FaultTest, NonBlockingStreamsAreWaitedFor) {
  const std::string listing =
      read_file(std::string(TEST_DATA_DIR) + "/../../examples/dos-c-work.txt");
  std::string listings;
  for (int i = 0; i < 200; ++i) listings += listing;
  const std::vector<ProgramRun> runs = {zarix_run({}, many_lines()),
                                        zarix_run({"/$3", "/R"}, many_lines()),
                                        quilmard_run({"/K"}, listings)};
  for (const ProgramRun& run : runs) {
    SCOPED_TRACE(run.program);
    const ProgramResult expected = run_program(run);
    ASSERT_EQ(0, expected.status);
    const ProgramResult result = run_on_non_blocking_pipes(run);
    EXPECT_EQ("", result.errors);
    EXPECT_EQ(0, result.status);
    EXPECT_TRUE(expected.output == result.output)
        << expected.output.size() << " bytes expected, " << result.output.size() << " written";
  }
}

TEST(QuilmardFaultTest, HundredMegabyteLineStreamsInBoundedMemory) {
  ProgramRun small_run = quilmard_run({}, "A        TXT       12\n");
  small_run.output_path = "/dev/null";
  ProgramResult small = run_program(small_run);
  ASSERT_EQ(0, small.status);

  // Read in pieces of 132 characters, each a file line of its own, all written.
  ProgramRun run = quilmard_run({}, std::string(1 << 20, 'x'));
  run.input_repeat = 100;
  run.output_path = "/dev/null";
  ProgramResult result = run_program(run);
  EXPECT_EQ("", result.errors);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(run.input.size() * run.input_repeat, result.input_taken);
  EXPECT_LT(result.peak_rss_kb, small.peak_rss_kb + 16 * 1024)
      << "small run " << small.peak_rss_kb << " kB";
}

TEST(FaultTest, InputsOfOnlyControlBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"only Ctrl-Z", std::string(1000, '\x1A'), "\n"},
      {"only carriage returns", std::string(100000, '\r'), "\n"},
      // 1000 zero bytes are seven reads of 134 bytes (zarix) or 132 (quilmard) and a rest, each
      // an empty text.
      {"only zero bytes", std::string(1000, '\0'), std::string(8, '\n')},
      {"zero bytes and line feeds", std::string("\0\n\0\n", 4), "\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun runs[] = {zarix_run({}, c.input), quilmard_run({"/K"}, c.input),
                               quilmard_run({"/X"}, c.input)};
    for (const ProgramRun& run : runs) {
      SCOPED_TRACE(run.program + (run.arguments.empty() ? "" : " " + run.arguments[0]));
      ProgramResult result = run_program(run);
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
  ProgramResult whole = run_program(quilmard_run({"/X" + std::string(99998, '9')}, line));
  EXPECT_EQ(line + "\n", whole.output);
  EXPECT_EQ(0, whole.status);

  ProgramResult rejected = run_program(quilmard_run({unknown}, line));
  EXPECT_EQ("", rejected.output);
  EXPECT_NE(std::string::npos,
            rejected.errors.find("\n ERROR: UNRECOGNIZED COMMAND: " + unknown + "\n"));
  EXPECT_EQ(1, rejected.status);

  ProgramResult many = run_program(quilmard_run(std::vector<std::string>(10000, "/x9"), line));
  EXPECT_EQ(line.substr(0, 9) + "\n", many.output);
  EXPECT_EQ(0, many.status);

  // Every rejected option gets its own message.
  ProgramResult messages = run_program(quilmard_run(std::vector<std::string>(10000, "/Q"), line));
  EXPECT_EQ("", messages.output);
  std::size_t count = 0;
  for (std::size_t at = messages.errors.find("UNRECOGNIZED COMMAND: /Q\n"); at != std::string::npos;
       at = messages.errors.find("UNRECOGNIZED COMMAND: /Q\n", at + 1))
    ++count;
  EXPECT_EQ(10000u, count);
  EXPECT_EQ(1, messages.status);
}

}  // namespace
