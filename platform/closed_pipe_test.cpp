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

#include "platform/platform.h"

namespace {

TEST(ClosedPipe, WriteFailsAsTheBrokenPipe) {
  int ends[2] = {-1, -1};
#ifdef _WIN32
  ASSERT_EQ(0, _pipe(ends, 4096, _O_BINARY));
  _close(ends[0]);
#else
  ASSERT_EQ(0, pipe(ends));
  close(ends[0]);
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
#ifdef _WIN32
  _close(ends[1]);
#else
  sigaction(SIGPIPE, &previous, nullptr);
  close(ends[1]);
#endif
}

}  // namespace
