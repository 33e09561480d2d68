// A write to a pipe whose reader has gone fails as the broken pipe on every system, so that
// both programs name it by the same reason.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

#ifdef _WIN32
bool make_pipe(int (&ends)[2]) {
  return _pipe(ends, 4096, _O_BINARY) == 0;
}
void close_end(int fd) {
  _close(fd);
}
int read_end(int fd, char* bytes, unsigned size) {
  return _read(fd, bytes, size);
}
#else
bool make_pipe(int (&ends)[2]) {
  return pipe(ends) == 0;
}
void close_end(int fd) {
  close(fd);
}
int read_end(int fd, char* bytes, unsigned size) {
  return static_cast<int>(read(fd, bytes, size));
}
#endif

TEST(ClosedPipe, WriteFailsAsTheBrokenPipe) {
  int ends[2] = {-1, -1};
  ASSERT_TRUE(make_pipe(ends));
  close_end(ends[0]);
#ifndef _WIN32
  // With the signal at its default this process would end at the write.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
#endif
  int error = 0;
  EXPECT_EQ(-1, platform::write_some(ends[1], "x\n", 2, error));
  EXPECT_EQ(EPIPE, error);
  EXPECT_EQ(std::string("Broken pipe"), platform::error_text(error));
#ifndef _WIN32
  sigaction(SIGPIPE, &previous, nullptr);
#endif
  close_end(ends[1]);
}

// Whether the reader leaves before a write or in the middle of one, which then takes only part
// of the bytes, the output fails as the broken pipe: the bytes the write took are counted, and
// the write of the rest meets the closed pipe.
TEST(ClosedPipe, ReaderThatLeavesDuringAWriteFailsItAsTheBrokenPipe) {
#ifndef _WIN32
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
#endif
  const std::vector<char> bytes(std::size_t{4} << 20, 'x');
  for (const std::size_t read_first : {std::size_t{0}, std::size_t{1}, std::size_t{100000}}) {
    SCOPED_TRACE(std::to_string(read_first) + " bytes read before the reader leaves");
    int ends[2] = {-1, -1};
    ASSERT_TRUE(make_pipe(ends));
    if (read_first == 0) close_end(ends[0]);
    // The reader waits for the write to begin, takes part of it, and leaves while the rest is
    // still to be written: far more than any pipe holds.
    std::thread reader([&] {
      if (read_first == 0) return;
      std::vector<char> taken(read_first);
      std::size_t got = 0;
      while (got < read_first) {
        const int n =
            read_end(ends[0], taken.data() + got, static_cast<unsigned>(read_first - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      close_end(ends[0]);
    });
    const int error = platform::write_bytes(ends[1], bytes.data(), bytes.size());
    reader.join();
    close_end(ends[1]);
    EXPECT_EQ(EPIPE, error) << platform::error_text(error);
  }
#ifndef _WIN32
  sigaction(SIGPIPE, &previous, nullptr);
#endif
}

}  // namespace
