// The EXAMPLES of the manual pages, run as a reader would run them: every line of a command
// block (.EX to .EE) under EXAMPLES (and under ENVIRONMENT, which shows a setting on an example)
// is run by the shell, exactly as the page prints it, in the
// examples folder with the built programs first on the PATH. Each must end with status 0 and
// write nothing on the error stream. A block that a comment ".\" output after N empty lines"
// introduces shows what the last command before it writes, after that many empty lines.
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_program.h"

namespace {

using testing_support::ProgramRun;
using testing_support::read_file;
using testing_support::run_program;

const std::string kSourceRoot = TEST_DATA_DIR "/../..";
const std::string kOutputMark = ".\\\" output after ";

struct Example {
  std::string command;
  bool output_shown = false;
  std::string output;  // when shown: the lines under the command, each with its line feed
};

struct Page {
  std::vector<Example> examples;
  std::vector<std::string> problems;  // what the page holds that a reader could not run
};

// The text that a line of an example block prints, or a problem when it holds an escape that
// is not one of the few the examples use.
bool printed_text(const std::string& line, std::string& text, std::string& problem) {
  text.clear();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      text += line[i];
      continue;
    }
    const std::string rest = line.substr(i + 1);
    if (rest.rfind("(aq", 0) == 0) {
      text += '\'';
      i += 3;
    } else if (rest.rfind("(dq", 0) == 0) {
      text += '"';
      i += 3;
    } else if (rest.rfind("-", 0) == 0) {
      text += '-';
      i += 1;
    } else if (rest.rfind("e", 0) == 0) {
      text += '\\';
      i += 1;
    } else if (rest.rfind("&", 0) == 0) {
      i += 1;
    } else {
      problem = "an escape this test does not know: " + line;
      return false;
    }
  }
  return true;
}

// The commands and shown outputs of the page's EXAMPLES and ENVIRONMENT sections.
Page page_examples(const std::string& page_text) {
  Page page;
  std::istringstream lines(page_text);
  std::string line;
  bool in_section = false;
  bool in_block = false;
  bool block_is_output = false;
  int empty_lines_before = -1;  // set by the output mark, for the block that follows it
  while (std::getline(lines, line)) {
    if (!in_block && line.rfind(".SH", 0) == 0)
      in_section = line == ".SH EXAMPLES" || line == ".SH ENVIRONMENT";
    if (!in_section) continue;
    if (line == ".EX") {
      in_block = true;
      block_is_output = empty_lines_before >= 0;
      if (block_is_output) {
        if (page.examples.empty()) {
          page.problems.push_back("an output block before any command");
          block_is_output = false;
        } else {
          Example& shown = page.examples.back();
          shown.output_shown = true;
          shown.output.assign(static_cast<std::size_t>(empty_lines_before), '\n');
        }
      }
      empty_lines_before = -1;
      continue;
    }
    if (line == ".EE") {
      in_block = false;
      continue;
    }
    if (!in_block) {
      if (line.rfind(kOutputMark, 0) == 0) {
        empty_lines_before = std::stoi(line.substr(kOutputMark.size()));
      } else if (line != ".PP") {
        empty_lines_before = -1;  // the mark belongs to the block right after it
      }
      continue;
    }
    if (!line.empty() && line[0] == '.') {
      page.problems.push_back("a request inside an example block: " + line);
      continue;
    }
    std::string text;
    std::string problem;
    if (!printed_text(line, text, problem)) {
      page.problems.push_back(problem);
    } else if (block_is_output) {
      page.examples.back().output += text + "\n";
    } else {
      page.examples.push_back({text, false, ""});
    }
  }
  return page;
}

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

class ManualExamplesTest : public testing::TestWithParam<const char*> {};

TEST_P(ManualExamplesTest, EveryExampleRunsAsPrinted) {
  const std::string path = std::string(MANUAL_PAGE_DIR) + "/" + GetParam();
  const std::string text = read_file(path);
  ASSERT_FALSE(text.empty()) << path << " not found";
  const Page page = page_examples(text);
  for (const std::string& problem : page.problems) ADD_FAILURE() << problem;
  ASSERT_FALSE(page.examples.empty()) << path << " has no example under EXAMPLES";

  int shown = 0;
  for (const Example& example : page.examples) {
    SCOPED_TRACE(example.command);
    ProgramRun run;
    run.program = "/bin/sh";
    run.arguments = {"-c", "cd \"$EXAMPLE_ROOT\" && " + example.command};
    run.environment = {
        "EXAMPLE_ROOT=" + kSourceRoot + "/examples",
        "PATH=" + directory_of(ZARIX_PATH) + ":" + directory_of(QUILMARD_PATH) + ":/usr/bin:/bin"};
    const auto result = run_program(run);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.errors);
    EXPECT_FALSE(result.output.empty());
    if (example.output_shown) {
      ++shown;
      EXPECT_EQ(example.output, result.output);
    }
  }
  EXPECT_GT(shown, 0) << path << " shows no example's output";
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualExamplesTest, testing::Values("zarix.1", "quilmard.1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// The reading of the pages: a broken reader would pass every page by finding nothing in it.
TEST(ManualPageReadingTest, ReadsCommandsOutputsAndEscapes) {
  const Page page = page_examples(
      ".SH DESCRIPTION\n.EX\nnot an example\n.EE\n"
      ".SH EXAMPLES\ntext\n.PP\n.EX\nzarix \\(aq/$2.3\\(aq < a\\-b.txt\necho \\e\n.EE\n"
      "writes\n.PP\n.\\\" output after 2 empty lines\n.EX\n\\&\nx\\-y\n.EE\n"
      ".\\\" output after 1 empty line\ntext between\n.EX\nquilmard /K\n.EE\n"
      ".SH SEE ALSO\n.EX\nnot one either\n.EE\n"
      ".SH ENVIRONMENT\n.TP\n.B X\n.IP\n.EX\nX=1 zarix\n.EE\n.IP\n.\\\" output after 0 empty "
      "lines\n"
      ".EX\nkey: X\n.EE\n");
  EXPECT_TRUE(page.problems.empty());
  ASSERT_EQ(4u, page.examples.size());
  EXPECT_EQ("zarix '/$2.3' < a-b.txt", page.examples[0].command);
  EXPECT_FALSE(page.examples[0].output_shown);
  EXPECT_EQ("echo \\", page.examples[1].command);
  EXPECT_TRUE(page.examples[1].output_shown);
  EXPECT_EQ("\n\n\nx-y\n", page.examples[1].output);
  EXPECT_EQ("quilmard /K", page.examples[2].command);
  EXPECT_FALSE(page.examples[2].output_shown);
  EXPECT_EQ("X=1 zarix", page.examples[3].command);
  EXPECT_EQ("key: X\n", page.examples[3].output);

  const Page odd = page_examples(".SH EXAMPLES\n.EX\nzarix \\fB/R\\fR\n.B x\n.EE\n");
  EXPECT_EQ(2u, odd.problems.size());
}

}  // namespace
