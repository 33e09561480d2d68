// The completions of both programs for bash, zsh and fish, each tested where its shell is
// installed. bash sources completion/<program>.bash, the words of a command line are set as bash
// sets them for a completion, and the replies are compared; zsh's completion functions
// (completion/_<program>) answer the same words the same way, and fish
// (completion/<program>.fish) offers the same options, each checked on the shell's own terms.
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

const char* const kZsh = "/usr/bin/zsh";
const char* const kFish = "/usr/bin/fish";

// The replies of zsh's completion function for `program` when the word being completed is
// `typed` (zsh's PREFIX; `quote` the quote the user opened, if any), one a line, each followed by
// "|" and the suffix zsh adds after it (a space unless the reply wants a number after it).
// compadd, zsh's call that offers replies, is replaced by one that prints them.
std::string zsh_replies(const std::string& program, const std::string& typed,
                        const std::string& quote = "") {
  ProgramRun run;
  run.program = kZsh;
  run.arguments = {
      "-f", "-c",
      "cd \"$SOURCE_ROOT\" && fpath=(completion $fpath) && autoload -Uz _" + program +
          " && compadd() { local suffix=' '; while [[ $1 == -* && $1 != -- ]]; do "
          "[[ $1 == -S ]] && { suffix=$2; shift; }; shift; done; shift; local m; "
          "for m in \"$@\"; do print -r -- \"$m|$suffix\"; done; } && typeset -A compstate && "
          "compstate[quote]=$QUOTE && PREFIX=$TYPED && { _" +
          program + " || true; }"};
  run.environment = {"SOURCE_ROOT=" + kSourceRoot, "TYPED=" + typed, "QUOTE=" + quote};
  const auto result = run_program(run);
  EXPECT_EQ(0, result.status) << result.errors;
  EXPECT_EQ("", result.errors);
  return result.output;
}

TEST(CompletionTest, ZshOffersWhatBashOffers) {
  if (access(kZsh, X_OK) != 0) GTEST_SKIP() << "no " << kZsh;
  const struct {
    const char* program;
    const char* typed;
    const char* quote;
    const char* replies;
  } cases[] = {
      {"zarix", "", "",
       "/+| \n'/$'|\n/T| \n/N| \n/D| \n/D-| \n/R| \n/C| \n/J| \n/L| \n/B| \n/H| \n/O60.25| \n"},
      {"zarix", "-", "",
       "-+| \n'-$'|\n-T| \n-N| \n-D| \n-D-| \n-R| \n-C| \n-J| \n-L| \n-B| \n-H| \n-O60.25| \n"},
      // One reply that a number follows gets no space after it.
      {"zarix", "/t", "", "/T|\n"},
      {"zarix", "-r", "", "-R| \n"},
      {"zarix", "/d", "", "/D| \n/D-| \n"},
      {"zarix", "/$", "", "'/$'|\n"},
      {"zarix", "/$2.3", "", "'/$2.3'|\n"},
      {"zarix", "'-$1'", "", "'-$1'|\n"},
      // Inside a quote the user opened, zsh keeps the quote: the reply comes without one.
      {"zarix", "/$", "'", "/$|\n"},
      {"zarix", "/", "'",
       "/+| \n/$|\n/T| \n/N| \n/D| \n/D-| \n/R| \n/C| \n/J| \n/L| \n/B| \n/H| \n/O60.25| \n"},
      {"zarix", "names", "", ""},
      {"quilmard", "", "", "/H| \n/K| \n/k| \n/R| \n/S| \n/X| \n/x| \n"},
      {"quilmard", "/k", "", "/k| \n"},
      {"quilmard", "-X", "", "-X|\n"},
      {"quilmard", "listing", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.quote + c.typed);
    EXPECT_EQ(c.replies, zsh_replies(c.program, c.typed, c.quote));
  }
}

// zsh's completion system takes the functions from the folder where they are installed, by the
// programs' names.
TEST(CompletionTest, ZshFindsTheFunctionsByTheProgramsNames) {
  if (access(kZsh, X_OK) != 0) GTEST_SKIP() << "no " << kZsh;
  ProgramRun run;
  run.program = kZsh;
  run.arguments = {"-f", "-c",
                   "cd \"$SOURCE_ROOT\" && fpath=(completion $fpath) && autoload -Uz compinit && "
                   "compinit -u -D && print -r -- $_comps[zarix] $_comps[quilmard]"};
  run.environment = {"SOURCE_ROOT=" + kSourceRoot};
  const auto result = run_program(run);
  EXPECT_EQ(0, result.status) << result.errors;
  EXPECT_EQ("_zarix _quilmard\n", result.output);
}

// What fish offers, one a line, for completing the last word of `command_line` with the
// program's completion loaded. fish escapes a '$' of a reply as it inserts it (/\$), so the
// field options come unquoted.
std::string fish_replies(const std::string& program, const std::string& command_line) {
  ProgramRun run;
  run.program = kFish;
  run.arguments = {
      "--no-config", "-c",
      "cd $SOURCE_ROOT; and source completion/" + program + ".fish; and complete -C $argv[1]",
      command_line};
  run.environment = {"SOURCE_ROOT=" + kSourceRoot};
  const auto result = run_program(run);
  EXPECT_EQ(0, result.status) << result.errors;
  EXPECT_EQ("", result.errors);
  return result.output;
}

TEST(CompletionTest, FishOffersTheOptionsOfEachProgram) {
  if (access(kFish, X_OK) != 0) GTEST_SKIP() << "no " << kFish;
  const struct {
    const char* program;
    const char* command_line;
    const char* replies;
  } cases[] = {
      {"zarix", "zarix ", "/+\n/$\n/T\n/N\n/D\n/D-\n/R\n/C\n/J\n/L\n/B\n/H\n/O60.25\n"},
      {"zarix", "zarix -", "-+\n-$\n-T\n-N\n-D\n-D-\n-R\n-C\n-J\n-L\n-B\n-H\n-O60.25\n"},
      {"zarix", "zarix /t", "/T\n"},
      {"zarix", "zarix -r", "-R\n"},
      {"zarix", "zarix /d", "/D\n/D-\n"},
      // The field options with a '$', begun with a quote or an escape, or typed whole.
      {"zarix", "zarix '/$", "/$\n"},
      {"zarix", "zarix /\\$2.3", "/$2.3\n"},
      {"zarix", "zarix '-$1'", "-$1\n"},
      // zarix takes no file names; after a redirection fish offers the files.
      {"zarix", "zarix names", ""},
      {"zarix", "zarix < exampl", "examples/\n"},
      {"quilmard", "quilmard ", "/H\n/K\n/k\n/R\n/S\n/X\n/x\n"},
      {"quilmard", "quilmard /k", "/k\n"},
      {"quilmard", "quilmard -X", "-X\n"},
      {"quilmard", "quilmard listing", ""},
      {"quilmard", "quilmard > exampl", "examples/\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command_line);
    EXPECT_EQ(c.replies, fish_replies(c.program, c.command_line));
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
