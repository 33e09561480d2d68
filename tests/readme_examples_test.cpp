// The examples of README.md, run as a reader would run them: every "$ " line of a console
// block in its Examples section and in its guide for sort(1) users is run by the shell from the
// top of the source tree, with the built programs first on the PATH, and must write exactly the
// lines shown below it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/quoted_data.h"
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

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The examples of the README's sections that show commands with their output.
bool shows_examples(const std::string& heading) {
  return heading == "## Examples" || heading == "## Coming from sort(1)";
}

std::vector<Example> readme_examples(const std::string& readme) {
  std::vector<Example> examples;
  std::istringstream lines(readme);
  std::string line;
  bool in_section = false;
  bool in_block = false;
  while (std::getline(lines, line)) {
    if (!in_block && line.rfind("## ", 0) == 0) in_section = shows_examples(line);
    if (!in_section) continue;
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

TEST(ReadmeExamplesTest, EveryExampleWritesTheOutputShown) {
  const std::string readme = read_file(kSourceRoot + "/README.md");
  ASSERT_FALSE(readme.empty()) << "README.md not found under " << kSourceRoot;
  const std::vector<Example> examples = readme_examples(readme);
  ASSERT_FALSE(examples.empty()) << "README.md has no console examples under ## Examples";
  bool guide_shown = false;
  for (const Example& example : examples) {
    guide_shown = guide_shown || example.command.find("| LC_ALL=C sort -f") != std::string::npos;
  }
  EXPECT_TRUE(guide_shown) << "the guide for sort(1) users shows no command";

  for (const Example& example : examples) {
    SCOPED_TRACE(example.command);
    // The listings the README sorts are quoted test data, which a Debian source package leaves out.
    if (example.command.find("tests/data/") != std::string::npos &&
        !testing_support::quoted_data_present()) {
      continue;
    }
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

// The pipe at the end of the quick start's first command, and the block of output under it.
struct QuickStart {
  std::string pipe;
  std::string output;
};

QuickStart quick_start(const std::string& readme) {
  QuickStart found;
  std::istringstream lines(readme);
  std::string line;
  bool in_section = false;
  bool in_block = false;
  while (std::getline(lines, line)) {
    if (!in_block && line.rfind("## ", 0) == 0) in_section = line == "## Quick start";
    if (!in_section) continue;
    if (found.pipe.empty()) {
      const std::string::size_type pipe = line.find("build/quilmard");
      if (line.rfind("    ", 0) == 0 && pipe != std::string::npos) found.pipe = line.substr(pipe);
      continue;
    }
    if (line.rfind("```", 0) == 0) {
      if (in_block) break;
      in_block = true;
      continue;
    }
    if (in_block) found.output += line + "\n";
  }
  return found;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::string::size_type at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(ReadmeExamplesTest, QuickStartShowsWhatItsPipeWrites) {
  if (!testing_support::quoted_data_present()) GTEST_SKIP() << testing_support::kNoQuotedData;
  const std::string readme = read_file(kSourceRoot + "/README.md");
  ASSERT_FALSE(readme.empty()) << "README.md not found under " << kSourceRoot;
  const QuickStart start = quick_start(readme);
  ASSERT_FALSE(start.pipe.empty()) << "the quick start runs no build/quilmard pipe";
  ASSERT_FALSE(start.output.empty()) << "the quick start shows no output";
  SCOPED_TRACE(start.pipe);

  // The built programs stand in for build/quilmard and build/zarix.
  const std::string pipe =
      replaced(replaced(start.pipe, "build/quilmard", QUILMARD_PATH), "build/zarix", ZARIX_PATH);
  ProgramRun run;
  run.program = "/bin/sh";
  run.arguments = {"-c", "cd \"$EXAMPLE_ROOT\" && " + pipe};
  run.environment = {"EXAMPLE_ROOT=" + kSourceRoot};
  const auto result = run_program(run);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("", result.errors);
  EXPECT_EQ(start.output, result.output);
}

// The quick start's commands, as the README prints them (its indented lines).
std::vector<std::string> quick_start_commands(const std::string& readme) {
  std::vector<std::string> commands;
  std::istringstream lines(readme);
  std::string line;
  bool in_section = false;
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Quick start";
    if (in_section && line.rfind("    ", 0) == 0) commands.push_back(line.substr(4));
  }
  return commands;
}

// CI runs the quick start's commands exactly as printed, and they bound the build's jobs.
TEST(ReadmeExamplesTest, CiRunsTheQuickStartCommandsAsPrinted) {
  const std::string readme = read_file(kSourceRoot + "/README.md");
  const std::string ci = read_file(kSourceRoot + "/.ci/run");
  ASSERT_FALSE(ci.empty()) << ".ci/run not found under " << kSourceRoot;
  const std::vector<std::string> commands = quick_start_commands(readme);
  ASSERT_EQ(2u, commands.size()) << "the quick start and the test command";
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    EXPECT_NE(std::string::npos, ("\n" + ci).find("\n" + command + "\n")) << "not in .ci/run";
    EXPECT_NE(std::string::npos, command.find("cmake --build build --parallel 4"));
  }
}

}  // namespace
