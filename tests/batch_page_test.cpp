// The page for people who move batch jobs (doc/batch-jobs.md), run as a reader would run it:
// every "$ " line of its console blocks is run by the shell from the top of the source tree,
// with the built programs first on the PATH, and must write exactly the lines shown below it,
// its messages included.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/run_program.h"

namespace {

using testing_support::ProgramRun;
using testing_support::read_file;
using testing_support::run_program;

const std::string kSourceRoot = TEST_DATA_DIR "/../..";

struct Example {
  std::string command;
  std::string output;  // the lines shown under the command, each with its line feed
};

std::vector<Example> page_examples(const std::string& page) {
  std::vector<Example> examples;
  std::istringstream lines(page);
  std::string line;
  bool in_block = false;
  while (std::getline(lines, line)) {
    if (line.rfind("```", 0) == 0) {
      in_block = !in_block && line == "```console";
      continue;
    }
    if (!in_block) continue;
    if (line.rfind("$ ", 0) == 0) {
      examples.push_back({line.substr(2), ""});
    } else if (!examples.empty()) {
      examples.back().output += line + "\n";
    }
  }
  return examples;
}

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

TEST(BatchPageTest, EveryCommandWritesWhatThePageShows) {
  const std::string page = read_file(kSourceRoot + "/doc/batch-jobs.md");
  ASSERT_FALSE(page.empty()) << "doc/batch-jobs.md not found under " << kSourceRoot;
  const std::vector<Example> examples = page_examples(page);
  ASSERT_GE(examples.size(), 10u) << "the page shows fewer commands than it has sections";
  for (const Example& example : examples) {
    SCOPED_TRACE(example.command);
    ProgramRun run;
    run.program = "/bin/sh";
    run.arguments = {"-c", "cd \"$EXAMPLE_ROOT\" && { " + example.command + "\n} 2>&1"};
    run.environment = {
        "EXAMPLE_ROOT=" + kSourceRoot,
        "PATH=" + directory_of(ZARIX_PATH) + ":" + directory_of(QUILMARD_PATH) + ":/usr/bin:/bin"};
    const auto result = run_program(run);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(example.output, result.output);
  }
}

// The reading of the page: a broken reader would pass it by finding nothing.
TEST(BatchPageTest, ReadsCommandsAndTheirOutput) {
  const std::vector<Example> examples = page_examples(
      "text\n```console\n$ echo a\na\n\n$ true\n```\n```bat\n$ not run\n```\n"
      "```console\n$ printf x\nx\n```\n");
  ASSERT_EQ(3u, examples.size());
  EXPECT_EQ("echo a", examples[0].command);
  EXPECT_EQ("a\n\n", examples[0].output);
  EXPECT_EQ("true", examples[1].command);
  EXPECT_EQ("", examples[1].output);
  EXPECT_EQ("printf x", examples[2].command);
  EXPECT_EQ("x\n", examples[2].output);
}

}  // namespace
