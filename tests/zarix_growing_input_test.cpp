// A regular file that a writer appends to while zarix reads it: the size the file reported
// when the reading began is not its end, and the run takes every byte the file comes to hold,
// as a reader that goes on until a read finds nothing more does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text_stream.h"
#include "tests/input_file.h"
#include "tests/random_lines.h"
#include "tests/zarix_in_process.h"

namespace {

using testing_support::InputFile;
using testing_support::Outcome;
using testing_support::run_plan;
using testing_support::run_zarix_in_process;

// Windows opens a file in text mode unless asked not to, and would write each line feed as
// carriage return and line feed.
#ifdef _WIN32
constexpr int kBytesAsTheyAre = O_BINARY;
#else
constexpr int kBytesAsTheyAre = 0;
#endif

std::string random_lines(std::mt19937& random, std::size_t bytes) {
  return testing_support::plain_random_lines(random, bytes, 60);
}

// The writer: each of the first reads of the stream adds one more piece to the file, then
// reads.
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

TEST(ZarixGrowingInputTest, FileThatGrowsWhileReadIsReadToItsNewEnd) {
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
      grows.append_fd = ::open(file.path.c_str(), O_WRONLY | O_APPEND | kBytesAsTheyAre);
      ASSERT_GE(grows.append_fd, 0);
      grows.pieces = pieces;
      grows.appended = 0;
      platform::TextInput input =
          platform::input_from_stream(file.fd, platform::kInputBufferBytes, growing_read);
      const Outcome grown = run_zarix_in_process(arguments, input, run_plan(threads));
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
      const Outcome expected = run_zarix_in_process(arguments, all, run_plan(1));
      ASSERT_EQ(0, expected.status);
      EXPECT_EQ(expected.status, grown.status);
      EXPECT_EQ(expected.errors, grown.errors);
      EXPECT_TRUE(expected.output == grown.output)
          << expected.output.size() << " bytes expected, " << grown.output.size() << " written";
    }
  }
}

}  // namespace
