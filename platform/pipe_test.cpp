#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(0, ::pipe(ends)); }
  ~Pipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
};

// The pipe grows, never beyond the size asked for, and the system reports the size returned.
TEST(EnlargePipe, GrowsAPipeAndReportsItsSize) {
  Pipe pipe;
  const int before = ::fcntl(pipe.ends[0], F_GETPIPE_SZ);
  ASSERT_GT(before, 0);
  const std::int64_t after = platform::enlarge_pipe(pipe.ends[0]);
  EXPECT_GE(after, before);
  EXPECT_LE(after, platform::kPipeBytes);
  EXPECT_EQ(after, ::fcntl(pipe.ends[0], F_GETPIPE_SZ));
  EXPECT_EQ(after, ::fcntl(pipe.ends[1], F_GETPIPE_SZ));
}

// A pipe made small grows past its size whatever limit the system sets for unprivileged
// users (it is never below a page), and the bytes already in it stay, in their order.
TEST(EnlargePipe, KeepsWhatThePipeHolds) {
  Pipe pipe;
  const int small = ::fcntl(pipe.ends[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(small, 0);
  const std::string sent = "first line\nsecond line\n";
  ASSERT_EQ(static_cast<ssize_t>(sent.size()), ::write(pipe.ends[1], sent.data(), sent.size()));
  const std::int64_t after = platform::enlarge_pipe(pipe.ends[0]);
  EXPECT_GE(after, small);
  EXPECT_EQ(after, ::fcntl(pipe.ends[0], F_GETPIPE_SZ));
  ::close(pipe.ends[1]);
  pipe.ends[1] = -1;
  std::string received(64, '\0');
  int error = 0;
  const std::ptrdiff_t got =
      platform::read_some(pipe.ends[0], received.data(), received.size(), error);
  ASSERT_GE(got, 0);
  received.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(sent, received);
}

// A pipe that already holds as much as would be asked for is left as it is.
TEST(EnlargePipe, LeavesALargerPipeAsItIs) {
  Pipe pipe;
  const int held = ::fcntl(pipe.ends[0], F_GETPIPE_SZ);
  ASSERT_GT(held, 0);
  if (held < platform::kPipeBytes) {
    // The pipe is made to hold exactly what would be asked for.
    const int grown = ::fcntl(pipe.ends[0], F_SETPIPE_SZ, static_cast<int>(platform::kPipeBytes));
    if (grown < platform::kPipeBytes) GTEST_SKIP() << "the system grants no pipe of 1 MiB";
  }
  const int before = ::fcntl(pipe.ends[0], F_GETPIPE_SZ);
  EXPECT_EQ(before, platform::enlarge_pipe(pipe.ends[0]));
  EXPECT_EQ(before, ::fcntl(pipe.ends[0], F_GETPIPE_SZ));
}

// A file or a terminal is no pipe: nothing is asked of it.
TEST(EnlargePipe, IgnoresWhatIsNoPipe) {
  char name[] = "/tmp/zarix-pipe-test-XXXXXX";
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  ::unlink(name);
  EXPECT_EQ(0, platform::enlarge_pipe(file));
  ::close(file);
  EXPECT_EQ(0, platform::enlarge_pipe(-1));
}

}  // namespace
#endif
