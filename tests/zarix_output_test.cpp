// The output of a zarix run large enough for many threads: every line comes out once, as it was
// read, in key order, and the bytes are the same whatever ZARIX_THREADS says.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/line_ends.h"
#include "tests/run_program.h"

namespace {

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::zarix_run;

struct Input {
  std::string bytes;
  std::vector<std::string> texts;  // each line as zarix keeps it: blank lines empty
};

// Lines of 1 to 133 characters, many from 0x80 to 0xFF; some blank (a space or a tab first),
// some with a carriage return (dropped) or a zero byte (which cuts the text) inside.
Input make_input(std::size_t lines) {
  std::mt19937 random(2718);
  Input input;
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line;
    const std::size_t length = 1 + random() % 133;
    for (std::size_t k = 0; k < length; ++k)
      line += static_cast<char>(random() % 2 ? 0x80 + random() % 0x80 : ' ' + random() % 95);
    const unsigned kind = random() % 20;
    if (kind == 0) line[0] = random() % 2 ? ' ' : '\t';
    std::string text = line;
    if (kind == 1 && length > 2) {
      line.insert(length / 2, 1, '\r');
    } else if (kind == 2 && length > 2) {
      line[length / 2] = '\0';
      text.resize(length / 2);
    }
    if (text[0] == ' ' || text[0] == '\t') text.clear();
    input.bytes += line + '\n';
    input.texts.push_back(text);
  }
  input.texts.emplace_back();  // the read that meets the end of the input
  return input;
}

std::vector<std::string> lines_of(const std::string& output) {
  const std::string line_end = testing_support::line_ends("\n");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find(line_end, start)) != std::string::npos;
       start = end + line_end.size())
    lines.push_back(output.substr(start, end - start));
  EXPECT_EQ(output.size(), start) << "the output does not end with a line end";
  return lines;
}

std::string upper_cased(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return text;
}

TEST(ZarixOutputTest, EveryLineOnceInKeyOrderWhateverTheThreads) {
  // Enough lines for 8 threads.
  const Input input = make_input(300000);
  ProgramRun run = zarix_run({}, input.bytes, {"ZARIX_THREADS=1"});
  const ProgramResult one = run_program(run);
  ASSERT_EQ(0, one.status);
  EXPECT_EQ("", one.errors);

  std::vector<std::string> written = lines_of(one.output);
  const std::size_t blank = static_cast<std::size_t>(
      std::find_if(written.begin(), written.end(), [](const auto& s) { return !s.empty(); }) -
      written.begin());
  for (std::size_t i = blank + 1; i < written.size(); ++i) {
    if (upper_cased(written[i - 1]) > upper_cased(written[i])) {
      ADD_FAILURE() << "line " << i << " is out of key order";
      break;
    }
  }
  std::vector<std::string> expected = input.texts;
  std::sort(expected.begin(), expected.end());
  std::sort(written.begin(), written.end());
  EXPECT_TRUE(written == expected) << "the lines written are not the lines read";

  for (const char* threads : {"ZARIX_THREADS=2", "ZARIX_THREADS=8"}) {
    SCOPED_TRACE(threads);
    run.environment = {threads};
    const ProgramResult many = run_program(run);
    EXPECT_EQ(0, many.status);
    EXPECT_TRUE(many.output == one.output) << "the bytes differ from those of one thread";
  }
}

}  // namespace
