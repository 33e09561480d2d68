// Inputs at the edges of how zarix reads them: a regular file that grows while it is read, a
// descriptor whose offset stands past the end of its file, and parts of a batch whose field
// keys fill more than a thread keeps for them. Each gives the run that the same bytes give
// from a pipe read by one thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text_stream.h"
#include "sort/run/run.h"
#include "tests/input_file.h"
#include "tests/run_program.h"

namespace {

using testing_support::InputFile;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_program;

ProgramResult zarix(const std::vector<std::string>& arguments, const std::string& input,
                    int input_fd, const std::string& threads) {
  ProgramRun run;
  run.program = ZARIX_PATH;
  run.arguments = arguments;
  run.input = input;
  run.input_fd = input_fd;
  run.environment = {"ZARIX_THREADS=" + threads};
  return run_program(run);
}

void expect_same(const ProgramResult& expected, const ProgramResult& result) {
  EXPECT_EQ(expected.status, result.status);
  EXPECT_EQ(expected.errors, result.errors);
  EXPECT_TRUE(expected.output == result.output)
      << expected.output.size() << " bytes expected, " << result.output.size() << " written";
}

std::string random_lines(std::mt19937& random, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    for (int n = 1 + static_cast<int>(random() % 60); n > 0; --n) {
      text.push_back("abcdXYZ 0189-"[random() % 13]);
    }
    text.push_back('\n');
  }
  return text;
}

// Field keys are made while a part is measured and kept for the round that stores it, in room
// that holds fewer keys than a large part has; the keys that do not fit are made again. Six
// digits in a field of width 100 give keys of some 80 bytes each, so each part of these lines
// has more keys than that room holds.
TEST(ZarixInputEdgesTest, FieldKeysBeyondWhatAPartKeepsGiveTheOneThreadRun) {
  std::mt19937 random(600);
  std::string lines;
  for (int i = 0; i < 400000; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%06u\n", static_cast<unsigned>(random() % 1000000));
    lines += number;
  }
  const std::vector<std::string> arguments = {"/$1.100"};
  const ProgramResult expected = zarix(arguments, lines, -1, "1");
  ASSERT_EQ(0, expected.status) << expected.errors;
  const InputFile file(lines);
  ASSERT_GE(file.fd, 0);
  for (const char* threads : {"2", "15"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    expect_same(expected, zarix(arguments, lines, -1, threads));
    ASSERT_EQ(0, ::lseek(file.fd, 0, SEEK_SET));
    expect_same(expected, zarix(arguments, "", file.fd, threads));
  }
}

// Standard input may be a file whose offset stands at or past its end: nothing is left to
// read, so the run is that of an empty input.
TEST(ZarixInputEdgesTest, OffsetAtOrPastTheEndOfAFileIsAnEmptyInput) {
  std::mt19937 random(77);
  const std::string lines = random_lines(random, 100000);
  const InputFile file(lines);
  ASSERT_GE(file.fd, 0);
  const off_t size = static_cast<off_t>(lines.size());
  for (const char* threads : {"1", "4"}) {
    const ProgramResult empty = zarix({}, "", -1, threads);
    ASSERT_EQ(0, empty.status);
    for (const off_t past : {off_t{0}, off_t{1}, off_t{600} << 10, off_t{64} << 20}) {
      SCOPED_TRACE(std::string(threads) + " threads, offset " + std::to_string(past) +
                   " bytes past the end");
      ASSERT_EQ(size + past, ::lseek(file.fd, size + past, SEEK_SET));
      expect_same(empty, zarix({}, "", file.fd, threads));
    }
  }
}

// A file that a writer appends to while zarix reads it: each of the first reads of the stream
// adds one more piece to the file before it reads. The size the file reported at the start is
// not its end: a reader that goes on until a read finds nothing more takes every piece.
struct Growth {
  std::mutex mutex;
  int append_fd = -1;
  std::vector<std::string> pieces;  // appended one a read
  std::size_t appended = 0;
};

Growth& growth() {
  static Growth* const growing = new Growth;  // outlives every reading thread
  return *growing;
}

std::ptrdiff_t growing_read(int fd, char* buffer, std::size_t size, int& error) {
  Growth& file = growth();
  {
    std::lock_guard<std::mutex> lock(file.mutex);
    if (file.appended < file.pieces.size()) {
      const std::string& piece = file.pieces[file.appended++];
      EXPECT_EQ(static_cast<ssize_t>(piece.size()),
                ::write(file.append_fd, piece.data(), piece.size()));
    }
  }
  return platform::read_some(fd, buffer, size, error);
}

struct Outcome {
  std::string output;
  std::string errors;
  int status = -1;
};

Outcome zarix_in_process(std::vector<std::string> arguments, platform::TextInput& input,
                         int threads) {
  Outcome outcome;
  platform::TextOutput output = platform::output_to_text(outcome.output);
  platform::TextOutput errors = platform::output_to_text(outcome.errors);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  sort::RunSettings settings;
  settings.budget = std::int64_t{64} << 20;
  settings.threads = threads;
  outcome.status = sort::run_zarix(static_cast<int>(pointers.size()), pointers.data(), settings,
                                   input, output, errors);
  return outcome;
}

TEST(ZarixInputEdgesTest, FileThatGrowsWhileReadIsReadToItsNewEnd) {
  std::mt19937 random(1804);
  // Several batches of a file, so that the reported size is reached after reads with threads.
  const std::string first = random_lines(random, std::size_t{5} << 20);
  const std::vector<std::string> pieces = {random_lines(random, 300000),
                                           random_lines(random, 70000), "a last line, unended"};
  for (int threads : {1, 4}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"/$2", "/$1"}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(arguments.size()) +
                   " arguments");
      const InputFile file(first);
      ASSERT_GE(file.fd, 0);
      ASSERT_EQ(0, ::lseek(file.fd, 0, SEEK_SET));
      Growth& grows = growth();
      grows.append_fd = ::open(file.path.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(grows.append_fd, 0);
      grows.pieces = pieces;
      grows.appended = 0;
      platform::TextInput input = platform::input_from_stream(file.fd);
      input.read = growing_read;
      const Outcome grown = zarix_in_process(arguments, input, threads);
      {
        std::lock_guard<std::mutex> lock(grows.mutex);
        ::close(grows.append_fd);
        grows.append_fd = -1;
        // The file grows only from reads past its first size, which the run must make.
        EXPECT_EQ(pieces.size(), grows.appended) << "the run stopped reading at the first size";
        grows.pieces.clear();
      }
      std::string all = first;
      for (const std::string& piece : pieces) all += piece;
      platform::TextInput whole = platform::input_from_text(all);
      const Outcome expected = zarix_in_process(arguments, whole, 1);
      ASSERT_EQ(0, expected.status);
      EXPECT_EQ(expected.status, grown.status);
      EXPECT_EQ(expected.errors, grown.errors);
      EXPECT_TRUE(expected.output == grown.output)
          << expected.output.size() << " bytes expected, " << grown.output.size() << " written";
    }
  }
}

}  // namespace
