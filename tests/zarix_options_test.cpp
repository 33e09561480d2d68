// The zarix command line end to end: the built program with arguments and input, checked for
// its standard output, its error stream and its exit status together.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/line_ends.h"
#include "tests/option_run.h"
#include "tests/run_program.h"

namespace {

using testing_support::fatal;
using testing_support::line_ends;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::warning;
using testing_support::zarix_run;

std::string trace_of(const std::vector<std::string>& arguments) {
  std::string trace;
  for (const std::string& argument : arguments) trace += "'" + argument + "' ";
  return trace;
}

const std::string kStart = fatal("\nFATAL ERROR: START COLUMN OUT OF RANGE");
const std::string kEnd = fatal("\nFATAL ERROR: END COLUMN OUT OF RANGE");
const std::string kDerivedZero = fatal("\nFATAL ERROR: DERIVED FIELD WIDTH IS ZERO");
const std::string kExcessive = fatal("\nFATAL ERROR: FIELD WIDTH IS EXCESSIVE");
const std::string kZero = fatal("\nFATAL ERROR: FIELD WIDTH IS ZERO");

struct EndToEndCase {
  std::vector<std::string> arguments;
  std::string input;
  std::string output;
  std::string errors;
  int status;
};

void check(const std::vector<EndToEndCase>& cases) {
  for (const EndToEndCase& c : cases) {
    SCOPED_TRACE(trace_of(c.arguments));
    const ProgramResult result = run_program(zarix_run(c.arguments, c.input));
    EXPECT_EQ(line_ends(c.output), result.output);
    EXPECT_EQ(c.errors, result.errors);
    EXPECT_EQ(c.status, result.status);
  }
}

// Each input's lines are ordered differently by the window asked for and by its near misses
// (the whole line, one column more or less). Lines whose window texts are equal keep their
// input order here, and come apart when the window reaches one column too far.
TEST(ZarixOptions, KeyWindowsShowInTheSortedOutput) {
  const std::string start_at_10 = "zz\n000000000C\n111111111A\n222222222B";
  const std::string columns_5_to_10 = "9999AAAAAAZ\n5555AAAAAAA\n0000BBBBBBA";
  check({
      {{"/+10"}, start_at_10, "zz\n111111111A\n222222222B\n000000000C\n", "", 0},
      {{"/+10", "/+5"}, columns_5_to_10, columns_5_to_10 + "\n", "", 0},
      {{"/+5", "/+10"}, columns_5_to_10, columns_5_to_10 + "\n", "", 0},
      {{"/+5", "/3"}, "9999AAAZ\n5555AAAA\n0000BBBA", "9999AAAZ\n5555AAAA\n0000BBBA\n", "", 0},
      // Octal: column 8.
      {{"/+010"}, "000000AB\n999999ZA", "999999ZA\n000000AB\n", "", 0},
      // Absolute value: column 4.
      {{"/+-4"}, "00AB\n99ZA", "99ZA\n00AB\n", "", 0},
      // A window that starts past every line: all keys are empty.
      {{"/+135", "/5"}, "b\na", "b\na\n", "", 0},
  });
}

TEST(ZarixOptions, ConflictingWindowArgumentsAreIgnoredWithAWarning) {
  check({
      // Both columns go: the window is the first 5 columns.
      {{"/5", "/+3", "/+9"},
       "AAAAAZ\nAAAAAA",
       "AAAAAZ\nAAAAAA\n",
       warning("\nWARNING: SECOND COLUMN ARGUMENT CONFLICTS WITH FIELD WIDTH, ", "/+9"),
       0},
      // The width goes: the window is columns 3 to 9.
      {{"/+3", "/+9", "/5"},
       "ZZAAAAAAAZ\nAAAAAAAAAA",
       "ZZAAAAAAAZ\nAAAAAAAAAA\n",
       warning("\nWARNING: FIELD WIDTH CONFLICTS WITH TWO COLUMN ARGUMENTS, ", "/5"),
       0},
  });
}

TEST(ZarixOptions, FatalArgumentsStopTheRunBeforeAnyInputIsRead) {
  const std::string input = "b\na\n";
  check({
      {{"sort.txt"}, input, "", fatal("\nFATAL ERROR: DEFECTIVE ARGUMENT ", "sort.txt"), 1},
      {{"/"}, input, "", fatal("\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", "/"), 1},
      {{"-x"}, input, "", fatal("\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", "-x"), 1},
      {{"/R0"},
       input,
       "",
       fatal("\nFATAL ERROR: DEFECTIVE REVERSE SORT FIELD ARGUMENT - ", "/R0"),
       1},
      {{"/C0", "/+0"},
       input,
       "",
       fatal("\nFATAL ERROR: DEFECTIVE FIELD NUMBER ARGUMENT - ", "0"),
       1},
      // The later arguments are not examined.
      {{"/X", "/H"}, input, "", fatal("\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", "/X"), 1},
      {{"-x", "sort.txt", "/R0"},
       input,
       "",
       fatal("\nFATAL ERROR: UNRECOGNIZED ARGUMENT ", "-x"),
       1},
  });
}

TEST(ZarixOptions, ColumnNumbersCheckedAgainByTheKeyWindow) {
  const std::string input = "b\na\n";
  check({
      {{"/+08"},
       input,
       "",
       fatal("\nFATAL ERROR: DEFECTIVE COLUMN ARGUMENT - ", "/+08") + kStart + kDerivedZero +
           kExcessive,
       1},
      {{"/+70000"}, input, "", kStart, 1},
      {{"/+1", "/+135"}, input, "", kEnd + kExcessive, 1},
      {{"/+135"}, input, "", kZero, 1},
      {{"/0"},
       input,
       "",
       fatal("\nFATAL ERROR: DEFECTIVE FIELD WIDTH ARGUMENT - ", "/0") + kZero,
       1},
  });
}

TEST(ZarixOptions, NinthFieldSelectionIsFatal) {
  const std::vector<std::string> eight = {"/$1", "/T2", "/N3", "/D4", "/$5", "/$6", "/$7", "/$8"};
  for (const char* ninth : {"/$9", "/t9.3", "/R9", "/C9"}) {
    std::vector<std::string> arguments = eight;
    if (ninth[1] == 'R' || ninth[1] == 'C') {
      arguments.clear();
      for (int i = 1; i <= 8; ++i)
        arguments.push_back(std::string("/") + ninth[1] + std::to_string(i));
    }
    arguments.push_back(ninth);
    SCOPED_TRACE(trace_of(arguments));
    const ProgramResult result = run_program(zarix_run(arguments, "b\na\n"));
    EXPECT_EQ("", result.output);
    EXPECT_EQ(fatal("\nFATAL ERROR: TOO MANY FIELD NUMBER ARGUMENTS - ", ninth), result.errors);
    EXPECT_EQ(1, result.status);
  }
}

// The field key builder decides the order; here only that every line comes out once.
TEST(ZarixOptions, RunWithFieldsSelectedWritesEveryLine) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"/$1", "/T2", "/N3.4.1", "/D-4", "/$5", "/$6", "/$7", "/$40"},
        std::vector<std::string>{"/+3", "/$2.3", "/R1", "/C2", "/c", "/r"}}) {
    SCOPED_TRACE(trace_of(arguments));
    const ProgramResult result = run_program(zarix_run(
        arguments, "b 12:30 -4.5 1/2/99 x y z w\na\n\n  indented\nc 1 2 3 4 5 6 7 8 9\n"));
    const std::string line_end = line_ends("\n");
    std::vector<std::string> lines;
    std::string_view rest = result.output;
    while (!rest.empty()) {
      const std::size_t end = rest.find(line_end);
      lines.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + line_end.size());
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ((std::vector<std::string>{"", "", "", "a", "b 12:30 -4.5 1/2/99 x y z w",
                                        "c 1 2 3 4 5 6 7 8 9"}),
              lines);
    EXPECT_EQ("", result.errors);
    EXPECT_EQ(0, result.status);
  }
}

// With a budget of 2224 bytes the block is 1200 bytes: the default split (60 + 25) gives 14
// table entries (7 lines), '/O80.40' 10 entries (5 lines).
TEST(ZarixOptions, MemorySplitSetsTheTableCapacity) {
  const std::string six_lines = "f\ne\nd\nc\nb\na";
  const std::vector<std::string> budget = {"ZARIX_MEMORY=2224"};
  const std::string sorted = "a\nb\nc\nd\ne\nf\n";
  const std::string no_table = fatal("\nFATAL ERROR: NOT ENOUGH TABLE ENTRIES");
  struct Case {
    std::vector<std::string> arguments;
    std::string output, errors;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {{}, sorted, "", 0},
           {{"/O80.40"}, "", no_table, 1},
           {{"/O80"}, sorted, "", 0},
           {{"/O100.-15"}, sorted, "", 0},
           {{"/O0.0"}, sorted, warning("\nWARNING: DEFECTIVE MEMORY SPLIT ARGUMENT, ", "/O0 0"), 0},
       }) {
    SCOPED_TRACE(trace_of(c.arguments));
    const ProgramResult result = run_program(zarix_run(c.arguments, six_lines, budget));
    EXPECT_EQ(line_ends(c.output), result.output);
    EXPECT_EQ(c.errors, result.errors);
    EXPECT_EQ(c.status, result.status);
  }
}

TEST(ZarixOptions, HelpScreenIsTheOnlyOutput) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"/H"}, std::vector<std::string>{"/H", "/X"},
        std::vector<std::string>{"-h", "sort.txt"}}) {
    SCOPED_TRACE(trace_of(arguments));
    const ProgramResult result = run_program(zarix_run(arguments, "b\na\n"));
    testing_support::expect_help_screen(result.output);
    EXPECT_EQ("", result.errors);
    EXPECT_EQ(0, result.status);
  }
  // Input that ends at once does not hold the pause.
  const ProgramResult no_input = run_program(zarix_run({"/H"}, ""));
  testing_support::expect_help_screen(no_input.output);
  EXPECT_EQ(0, no_input.status);
}

// The key window is still checked after the help screen: a fatal error there is a failure.
TEST(ZarixOptions, KeyWindowErrorAfterTheHelpScreen) {
  const ProgramResult result = run_program(zarix_run({"/+136", "/H"}, "b\na\n"));
  testing_support::expect_help_screen(result.output);
  EXPECT_EQ(kStart, result.errors);
  EXPECT_EQ(1, result.status);
}

// From redirected input the pause takes exactly one byte: the rest stays for whoever reads
// the stream next. The check runs the program from a POSIX shell.
#ifndef _WIN32
TEST(ZarixOptions, HelpPauseTakesOneByteOfRedirectedInput) {
  ProgramRun run;
  run.program = "/bin/sh";
  run.arguments = {"-c", "\"$0\" /H > /dev/null; cat", ZARIX_PATH};
  run.input = "kept\nrest\n";
  const ProgramResult result = run_program(run);
  EXPECT_EQ("ept\nrest\n", result.output);
  EXPECT_EQ("", result.errors);
  EXPECT_EQ(0, result.status);
}
#endif

}  // namespace
