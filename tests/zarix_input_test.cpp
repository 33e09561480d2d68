// How zarix takes its input: from a pipe, from a regular file (read with positioned reads from
// the descriptor's offset on, also an offset at or past its end) and from a file that reports
// no size; with one thread or many, also where the parts of a batch make more field keys than
// a part keeps aside. Every way gives the same output, messages and status, also when a
// message stops the run at a line deep in an input of many batches.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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
using testing_support::zarix_on;

// Lines of 1 to 60 random characters, some with carriage returns, some blank.
std::string random_lines(std::mt19937& random, std::size_t bytes) {
  std::string input;
  while (input.size() < bytes) {
    if (random() % 50 == 0) input.push_back(' ');
    for (int n = 1 + static_cast<int>(random() % 60); n > 0; --n) {
      input.push_back("abcdefghXYZ 0123-"[random() % 17]);
    }
    if (random() % 20 == 0) input.push_back('\r');
    input.push_back('\n');
  }
  return input;
}

TEST(ZarixInputTest, PipeFileAndThreadsGiveTheSameRun) {
  std::mt19937 random(1222);
  // 12 MB: several batches of a file and of a pipe.
  const std::string lines = random_lines(random, 12 << 20);
  const std::size_t line_at_10_mb = lines.find('\n', 10 << 20) + 1;
  const std::size_t line_at_9_mb = lines.find('\n', 9 << 20) + 1;
  ASSERT_LT(line_at_10_mb, lines.size());
  std::string too_long = lines;
  too_long.insert(line_at_10_mb, std::string(300, 'q') + "\n");
  std::string long_word = lines;
  long_word.insert(line_at_9_mb, std::string(70, 'w') + " x\n");
  std::string stopped_by_ctrl_z = lines;
  stopped_by_ctrl_z.insert(line_at_9_mb + 1, 1, '\x1A');
  struct Case {
    const char* name;
    const std::string* input;
    std::vector<std::string> arguments;
    std::string memory;
    const char* message;  // part of what the run writes to the error stream
  };
  const Case cases[] = {
      {"window keys", &lines, {}, "", ""},
      {"field keys", &lines, {"/$2.3", "/$1"}, "", ""},
      {"a line too long at 10 MB", &too_long, {}, "", "\nLINE TOO LONG"},
      {"a Ctrl-Z at 9 MB", &stopped_by_ctrl_z, {"/C"}, "", ""},
      {"string space full at about 4 MB", &lines, {"/O5.5"}, "12000000", "STRING SPACE"},
      {"table full at about 6 MB", &lines, {"/O1000.1"}, "200000000", "TABLE ENTRIES"},
      {"composite too long at 9 MB", &long_word, {"/$1.60", "/$2.72"}, "", "COMPOSITE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult expected = zarix_on(c.arguments, *c.input, -1, "1", c.memory);
    EXPECT_NE(std::string::npos, expected.errors.find(c.message)) << expected.errors;
    EXPECT_EQ(*c.message == '\0' ? 0 : 1, expected.status);
    const InputFile file(*c.input);
    ASSERT_GE(file.fd, 0);
    for (const char* threads : {"1", "3", "15"}) {
      SCOPED_TRACE(std::string(threads) + " threads");
      expect_same_run(expected, zarix_on(c.arguments, *c.input, -1, threads, c.memory));
      ASSERT_EQ(0, ::lseek(file.fd, 0, SEEK_SET));
      expect_same_run(expected, zarix_on(c.arguments, "", file.fd, threads, c.memory));
    }
  }
}

TEST(ZarixInputTest, FileIsReadFromTheOffsetToItsEnd) {
  std::mt19937 random(31);
  const std::string skipped = "these bytes stand before the offset\n";
  const std::string lines = random_lines(random, 10 << 20);
  const InputFile file(skipped + lines);
  ASSERT_GE(file.fd, 0);
  ASSERT_EQ(static_cast<off_t>(skipped.size()),
            ::lseek(file.fd, static_cast<off_t>(skipped.size()), SEEK_SET));
  const ProgramResult result = zarix_on({}, "", file.fd, "8");
  expect_same_run(zarix_on({}, lines, -1, "1"), result);
  // The offset is left at the end, as a reader of one block after the other leaves it.
  EXPECT_EQ(static_cast<off_t>(skipped.size() + lines.size()), ::lseek(file.fd, 0, SEEK_CUR));
}

// A file under /proc reports a size of 0, so it is read as a stream is. Its bytes are the
// system's own: the run on its descriptor must equal the runs on the same bytes from a regular
// file and from a pipe, whatever they are (a line too long included).
TEST(ZarixInputTest, FileThatReportsNoSizeIsReadToItsEnd) {
  const int fd = ::open("/proc/version", O_RDONLY);
  if (fd < 0) GTEST_SKIP() << "no /proc/version here";
  std::string content;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ASSERT_FALSE(content.empty());
  const InputFile file(content);
  ASSERT_GE(file.fd, 0);
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    ASSERT_EQ(0, ::lseek(fd, 0, SEEK_SET));
    const ProgramResult result = zarix_on({}, "", fd, threads);
    ASSERT_EQ(0, ::lseek(file.fd, 0, SEEK_SET));
    expect_same_run(zarix_on({}, "", file.fd, threads), result);
    expect_same_run(zarix_on({}, content, -1, threads), result);
  }
  ::close(fd);
}

// Field keys are made while a part is measured and kept for the round that stores it, in room
// that holds fewer keys than a large part has; the keys that do not fit are made again. Six
// digits in a field of width 100 give keys of some 80 bytes each, so each part of these lines
// has more keys than that room holds.
TEST(ZarixInputTest, FieldKeysBeyondWhatAPartKeepsGiveTheOneThreadRun) {
  std::mt19937 random(600);
  std::string lines;
  for (int i = 0; i < 400000; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%06u\n", static_cast<unsigned>(random() % 1000000));
    lines += number;
  }
  const std::vector<std::string> arguments = {"/$1.100"};
  const ProgramResult expected = zarix_on(arguments, lines, -1, "1");
  ASSERT_EQ(0, expected.status) << expected.errors;
  const InputFile file(lines);
  ASSERT_GE(file.fd, 0);
  for (const char* threads : {"2", "15"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    expect_same_run(expected, zarix_on(arguments, lines, -1, threads));
    ASSERT_EQ(0, ::lseek(file.fd, 0, SEEK_SET));
    expect_same_run(expected, zarix_on(arguments, "", file.fd, threads));
  }
}

// Standard input may be a file whose offset stands at or past its end: nothing is left to
// read, so the run is that of an empty input.
TEST(ZarixInputTest, OffsetAtOrPastTheEndOfAFileIsAnEmptyInput) {
  std::mt19937 random(77);
  const std::string lines = random_lines(random, 100000);
  const InputFile file(lines);
  ASSERT_GE(file.fd, 0);
  const off_t size = static_cast<off_t>(lines.size());
  for (const char* threads : {"1", "4"}) {
    const ProgramResult empty = zarix_on({}, "", -1, threads);
    ASSERT_EQ(0, empty.status);
    for (const off_t past : {off_t{0}, off_t{1}, off_t{600} << 10, off_t{64} << 20}) {
      SCOPED_TRACE(std::string(threads) + " threads, offset " + std::to_string(past) +
                   " bytes past the end");
      ASSERT_EQ(size + past, ::lseek(file.fd, size + past, SEEK_SET));
      expect_same_run(empty, zarix_on({}, "", file.fd, threads));
    }
  }
}

}  // namespace
