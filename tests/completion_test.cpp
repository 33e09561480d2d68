// The bash completions of both programs: bash sources completion/<program>.bash, the words of
// a command line are set as bash sets them for a completion, and the replies are compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/run_program.h"

namespace {

using testing_support::ProgramRun;
using testing_support::run_program;

const std::string kSourceRoot = TEST_DATA_DIR "/../..";
const char* const kBash = "/bin/bash";

// The replies, one a line, for completing the last of `words` (a bash array's elements, written
// as bash source) on the command line of `program`.
std::string replies(const std::string& program, const std::string& words) {
  ProgramRun run;
  run.program = kBash;
  run.arguments = {"--norc", "--noprofile", "-c",
                   "cd \"$SOURCE_ROOT\" && source completion/" + program + ".bash && COMP_WORDS=(" +
                       program + " " + words + ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _" +
                       program + " && printf '%s\\n' \"${COMPREPLY[@]}\""};
  run.environment = {"SOURCE_ROOT=" + kSourceRoot};
  const auto result = run_program(run);
  EXPECT_EQ(0, result.status) << result.errors;
  EXPECT_EQ("", result.errors);
  return result.output;
}

TEST(CompletionTest, OffersTheOptionsOfEachProgram) {
  if (access(kBash, X_OK) != 0) GTEST_SKIP() << "no " << kBash;
  const struct {
    const char* program;
    const char* words;
    const char* replies;
  } cases[] = {
      {"zarix", "''", "/+\n'/$'\n/T\n/N\n/D\n/D-\n/R\n/C\n/J\n/L\n/B\n/H\n/O60.25\n"},
      {"zarix", "-", "-+\n'-$'\n-T\n-N\n-D\n-D-\n-R\n-C\n-J\n-L\n-B\n-H\n-O60.25\n"},
      {"zarix", "/t", "/T\n"},
      {"zarix", "-r", "-R\n"},
      {"zarix", "/d", "/D\n/D-\n"},
      // The field options with a '$' come quoted, also when begun with a quote or typed whole.
      {"zarix", "'/$'", "'/$'\n"},
      {"zarix", "\"'/\\$\"", "'/$'\n"},
      {"zarix", "'/$2.3'", "'/$2.3'\n"},
      {"zarix", "'-$1'", "'-$1'\n"},
      // zarix takes no file names; after a redirection the files are offered.
      {"zarix", "names", "\n"},
      {"zarix", "'<' exampl", "examples\n"},
      {"quilmard", "''", "/H\n/K\n/k\n/R\n/S\n/X\n/x\n"},
      {"quilmard", "/k", "/k\n"},
      {"quilmard", "-X", "-X\n"},
      {"quilmard", "listing", "\n"},
      {"quilmard", "'>' exampl", "examples\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.words);
    EXPECT_EQ(c.replies, replies(c.program, c.words));
  }
}

// What the shell makes of a quoted reply: the '$' reaches the program, with the number typed
// after the reply.
TEST(CompletionTest, QuotedReplyKeepsTheDollarSign) {
  if (access(kBash, X_OK) != 0) GTEST_SKIP() << "no " << kBash;
  ProgramRun run;
  run.program = kBash;
  run.arguments = {"--norc", "--noprofile", "-c",
                   "cd \"$SOURCE_ROOT\" && source completion/zarix.bash && COMP_WORDS=(zarix /$) "
                   "&& COMP_CWORD=1 && _zarix && eval \"set -- ${COMPREPLY[0]}2.3\" && "
                   "printf '%s\\n' \"$@\""};
  run.environment = {"SOURCE_ROOT=" + kSourceRoot};
  const auto result = run_program(run);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("/$2.3\n", result.output);
}

}  // namespace
