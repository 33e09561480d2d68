// A regular file on standard input is read into the block's file copy, and the texts of its
// lines stay there: the runs must equal those of the same bytes from a pipe, which are read into
// buffers and copied, wherever the input rules change the bytes (a carriage return or a Ctrl-Z
// ends the copy there), wherever a limit or a message stops the run, and from an offset that is
// not a page's start. A file that the output writes over is sorted whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/input_file.h"
#include "tests/run_program.h"
#include "tests/zarix_input_runs.h"

namespace {

using testing_support::expect_same_run;
using testing_support::InputFile;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::zarix_on;
using testing_support::zarix_run;

// Lines of 1 to 60 characters without a carriage return, one in 40 blank (a space or a tab in
// front), so that nothing in them ends the copy.
std::string plain_lines(std::mt19937& random, std::size_t bytes) {
  std::string input;
  while (input.size() < bytes) {
    if (random() % 40 == 0) input.push_back(random() % 2 == 0 ? ' ' : '\t');
    for (int n = 1 + static_cast<int>(random() % 60); n > 0; --n) {
      input.push_back("abcdefghXYZ 0123-"[random() % 17]);
    }
    input.push_back('\n');
  }
  return input;
}

std::string with(std::string text, std::size_t at, const std::string& inserted) {
  text.insert(at, inserted);
  return text;
}

TEST(FileInputTest, FileGivesThePipeRun) {
  std::mt19937 random(4711);
  // 12 MB: several batches of the copy.
  const std::string lines = plain_lines(random, 12 << 20);
  const std::size_t at_9_mb = lines.find('\n', 9 << 20) + 1;
  const std::size_t at_10_mb = lines.find('\n', 10 << 20) + 1;
  std::string zeros = lines;
  for (std::size_t at = 1000; at < zeros.size(); at += 77777) zeros[at] = '\0';
  std::string unfinished = lines;
  unfinished.pop_back();
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> arguments;
    std::string memory;
  };
  const Case cases[] = {
      {"window keys", lines, {}, ""},
      {"the case kept, reversed", lines, {"/C", "/R"}, ""},
      {"a column window", lines, {"/+7"}, ""},
      {"a carriage return at 9 MB", with(lines, at_9_mb + 3, "\r"), {}, ""},
      {"a Ctrl-Z at 9 MB", with(lines, at_9_mb + 1, "\x1A"), {}, ""},
      // One thread reads the copy in batches of 4 MiB, three in batches of 12 MiB.
      {"a carriage return at the first byte", with(lines, 0, "\r"), {}, ""},
      {"a carriage return at the first batch's last byte",
       with(lines, (4 << 20) - 1, "\r"),
       {},
       ""},
      {"a Ctrl-Z at the second batch's first byte", with(lines, 4 << 20, "\x1A"), {}, ""},
      {"a carriage return at the last byte", lines + "\r", {}, ""},
      {"a line too long at 10 MB", with(lines, at_10_mb, std::string(300, 'q') + "\n"), {}, ""},
      {"zero bytes in lines", zeros, {}, ""},
      {"no line feed at the end", unfinished, {}, ""},
      {"string space full", lines, {"/O5.5"}, "12000000"},
      {"table full", lines, {"/O1000.1"}, "200000000"},
      {"field keys", lines, {"/$2.3", "/$1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult expected = zarix_on(c.arguments, c.input, -1, "1", c.memory);
    const InputFile file(c.input);
    ASSERT_GE(file.fd, 0);
    for (const char* threads : {"1", "3", "15"}) {
      SCOPED_TRACE(std::string(threads) + " threads");
      ASSERT_EQ(0, ::lseek(file.fd, 0, SEEK_SET));
      expect_same_run(expected, zarix_on(c.arguments, "", file.fd, threads, c.memory));
    }
  }
}

TEST(FileInputTest, FileIsReadFromAnOffsetWithinAPage) {
  std::mt19937 random(99);
  const std::string lines = plain_lines(random, 10 << 20);
  for (const std::size_t offset : {std::size_t{1}, std::size_t{4095}, std::size_t{4097}}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    const std::size_t first = lines.find('\n', offset) + 1;
    const InputFile file(lines);
    ASSERT_GE(file.fd, 0);
    ASSERT_EQ(static_cast<off_t>(first), ::lseek(file.fd, static_cast<off_t>(first), SEEK_SET));
    expect_same_run(zarix_on({}, lines.substr(first), -1, "1"), zarix_on({}, "", file.fd, "8"));
    EXPECT_EQ(static_cast<off_t>(lines.size()), ::lseek(file.fd, 0, SEEK_CUR));
  }
}

// `zarix < f 1<> f`: the sorted lines are written over the file they come from, which was read
// whole before the first of them: the file is sorted whole.
TEST(FileInputTest, OutputOverItsOwnInputFileIsTheSortedFile) {
  std::mt19937 random(5);
  std::string lines;
  while (lines.size() < (std::size_t{12} << 20)) {
    for (int n = 1 + static_cast<int>(random() % 60); n > 0; --n) {
      lines.push_back("abcdefgh0123"[random() % 12]);
    }
    lines.push_back('\n');
  }
  const ProgramResult expected = zarix_on({}, lines, -1, "1");
  ASSERT_EQ(0, expected.status);
  const InputFile file(lines);
  ASSERT_GE(file.fd, 0);
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    ASSERT_EQ(0, ::ftruncate(file.fd, 0));
    ASSERT_EQ(static_cast<ssize_t>(lines.size()), ::pwrite(file.fd, lines.data(), lines.size(), 0));
    const int reading = ::open(file.path.c_str(), O_RDONLY);
    const int writing = ::open(file.path.c_str(), O_WRONLY);
    ASSERT_GE(reading, 0);
    ASSERT_GE(writing, 0);
    ProgramRun run = zarix_run({}, {}, {std::string("ZARIX_THREADS=") + threads});
    run.input_fd = reading;
    run.output_fd = writing;
    const ProgramResult result = run_program(run);
    ::close(reading);
    ::close(writing);
    EXPECT_EQ(0, result.status) << result.errors;
    EXPECT_TRUE(expected.output == testing_support::read_file(file.path));
  }
}

}  // namespace
