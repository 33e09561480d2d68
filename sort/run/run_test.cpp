#include "sort/run/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/run_program.h"

namespace {

struct MainOutcome {
  std::string output;
  std::string errors;
  int status = -1;  // -1 when a signal ended it
};

// zarix_main over `argv` (its first `argc` entries, then a null pointer) in a child of this
// process, with standard input from `input` and the two outputs into files: what a program
// started with that argument vector does.
MainOutcome run_main(int argc, std::vector<const char*> argv, const std::string& input) {
  const std::string directory = testing::TempDir();
  const std::string paths[] = {directory + "zarix_main_input", directory + "zarix_main_output",
                               directory + "zarix_main_errors"};
  {
    std::ofstream file(paths[0], std::ios::binary);
    file << input;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open(paths[0].c_str(), O_RDONLY);
    const int out = ::open(paths[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(paths[2].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0) {
      ::_exit(125);
    }
    ::setenv("ZARIX_MEMORY", "1000000", 1);
    ::setenv("ZARIX_THREADS", "2", 1);
    argv.push_back(nullptr);
    ::_exit(sort::zarix_main(argc, const_cast<char**>(argv.data())));
  }
  MainOutcome outcome;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return outcome;
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  outcome.output = testing_support::read_file(paths[1]);
  outcome.errors = testing_support::read_file(paths[2]);
  for (const std::string& path : paths) std::remove(path.c_str());
  return outcome;
}

// The options are the arguments behind the program's name; a program started with no argument
// vector at all, not even its name (argc 0, which the system allows), has none.
TEST(ZarixMainTest, OptionsFollowTheProgramsName) {
  struct Case {
    const char* name;
    int argc;
    std::vector<const char*> argv;
    const char* output;
  };
  const Case cases[] = {
      {"no argument vector", 0, {}, "\na\nb\n"},
      {"the name alone", 1, {"zarix"}, "\na\nb\n"},
      {"the name and /R", 2, {"zarix", "/R"}, "b\na\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MainOutcome outcome = run_main(c.argc, c.argv, "b\na\n");
    EXPECT_EQ(c.output, outcome.output);
    EXPECT_EQ("", outcome.errors);
    EXPECT_EQ(0, outcome.status);
  }
}

}  // namespace
