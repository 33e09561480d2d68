// A read error in the middle of standard input: both programs take it as the end of the input,
// as the input rules say, then report it and fail, on every way zarix reads a stream (one
// thread, or a thread of its own reading ahead). A message that stops zarix before the end of
// the input comes alone, as it would from a stream that had not failed.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dirclean/run.h"
#include "platform/platform.h"
#include "platform/text_stream.h"
#include "tests/line_ends.h"
#include "tests/memory_streams.h"
#include "tests/zarix_in_process.h"

namespace {

using testing_support::line_ends;

// A stream that gives its bytes `chunk` at a time and then fails with EIO. Streams are found by
// the descriptor they stand for, a pipe kept open to the end of the tests, so that a read
// still under way when a run stops early (its reading thread is left to finish it) can only
// touch its own stream; and they are never destroyed, not even when the tests end.
struct FailingStream {
  std::string bytes;
  std::size_t chunk = 1;
  std::atomic<std::size_t> taken{0};
};

constexpr int kMostDescriptors = 1024;
FailingStream* const streams = new FailingStream[kMostDescriptors];

std::ptrdiff_t failing_read(int fd, char* buffer, std::size_t size, int& error) {
  FailingStream& stream = streams[fd];
  const std::size_t at = stream.taken.load();
  if (at >= stream.bytes.size()) {
    error = EIO;
    return -1;
  }
  const std::size_t count = std::min({size, stream.chunk, stream.bytes.size() - at});
  std::memcpy(buffer, stream.bytes.data() + at, count);
  stream.taken.store(at + count);
  return static_cast<std::ptrdiff_t>(count);
}

int open_pipe(int ends[2]) {
#ifdef _WIN32
  return ::_pipe(ends, 256, _O_BINARY);
#else
  return ::pipe(ends);
#endif
}

// The input of a failing stream holding `bytes`.
platform::TextInput failing_input(const std::string& bytes, std::size_t chunk) {
  int ends[2] = {-1, -1};
  EXPECT_EQ(0, open_pipe(ends));
  EXPECT_LT(ends[0], kMostDescriptors);
  FailingStream& stream = streams[ends[0]];
  stream.bytes = bytes;
  stream.chunk = chunk;
  stream.taken.store(0);
  return platform::input_from_stream(ends[0], platform::kInputBufferBytes, failing_read);
}

using testing_support::Outcome;

Outcome zarix(std::vector<std::string> arguments, platform::TextInput input, int threads) {
  return testing_support::run_zarix_in_process(std::move(arguments), input,
                                               testing_support::run_plan(threads));
}

Outcome quilmard(std::vector<const char*> arguments, platform::TextInput input) {
  Outcome outcome;
  platform::TextOutput output = testing_support::output_to_text(outcome.output);
  platform::TextOutput errors = testing_support::output_to_text(outcome.errors);
  outcome.status = dirclean::run_quilmard(static_cast<int>(arguments.size()), arguments.data(),
                                          input, output, errors);
  return outcome;
}

std::string random_lines(std::size_t bytes) {
  std::mt19937 random(5);
  std::string text;
  while (text.size() < bytes) {
    for (int n = 1 + static_cast<int>(random() % 70); n > 0; --n) {
      text.push_back("abcXYZ 019-"[random() % 11]);
    }
    text.push_back('\n');
  }
  return text;
}

const std::string kReadError =
    line_ends(std::string("zarix: read error: ") + platform::error_text(EIO) + "\n");

TEST(ReadErrorTest, ZarixSortsWhatCameBeforeTheErrorThenFails) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string bytes;
    std::size_t chunk;
  };
  const std::string many = random_lines(std::size_t{3} << 20);  // several batches of a stream
  const std::vector<Case> cases = {
      {"two lines", {}, "b\na\n", 3},
      {"a last line without its line feed", {"/R"}, "b\na", 1},
      {"nothing before the error", {}, "", 1},
      {"many batches", {}, many, 100000},
      {"many batches with field keys", {"/$2", "/$1"}, many, 65536},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(c.name + ", " + std::to_string(threads) + " threads");
      // The same bytes from a stream that ends where the failing one fails.
      const Outcome ended = zarix(c.arguments, testing_support::input_from_text(c.bytes), threads);
      ASSERT_EQ(0, ended.status);
      const Outcome failed = zarix(c.arguments, failing_input(c.bytes, c.chunk), threads);
      EXPECT_TRUE(ended.output == failed.output);
      EXPECT_EQ(ended.errors + kReadError, failed.errors);
      EXPECT_EQ(1, failed.status);
    }
  }
}

TEST(ReadErrorTest, MessageThatStopsZarixFirstComesAlone) {
  // A line too long ends the input phase before the end of the input is met.
  std::string bytes = "short\n" + std::string(200, 'x') + "\n" + random_lines(std::size_t{2} << 20);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const Outcome ended = zarix({}, testing_support::input_from_text(bytes), threads);
    const Outcome failed = zarix({}, failing_input(bytes, 4096), threads);
    EXPECT_EQ(line_ends("\nLINE TOO LONG"), ended.errors);
    EXPECT_EQ(ended.errors, failed.errors);
    EXPECT_EQ("", failed.output);
    EXPECT_EQ(1, failed.status);
  }
}

TEST(ReadErrorTest, QuilmardKeepsTheLinesBeforeTheErrorThenFails) {
  const std::string listing =
      " Volume in drive A has no label\n"
      " Directory of  A:\\\n"
      "\n"
      "COMMAND  COM    47845  4-09-91   5:00a\n"
      "README   TXT     1024  1-01-92  12:00p\n";
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, listing.size()}) {
    SCOPED_TRACE(std::to_string(chunk) + " bytes a read");
    const Outcome ended = quilmard({"/K"}, testing_support::input_from_text(listing));
    ASSERT_EQ(0, ended.status);
    const Outcome failed = quilmard({"/K"}, failing_input(listing, chunk));
    EXPECT_EQ(ended.output, failed.output);
    EXPECT_EQ(line_ends(std::string("quilmard: read error: ") + platform::error_text(EIO) + "\n"),
              failed.errors);
    EXPECT_EQ(1, failed.status);
  }
}

}  // namespace
