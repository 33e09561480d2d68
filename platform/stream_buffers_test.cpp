#include "platform/stream_buffers.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/text_stream.h"

namespace {

// A regular file shorter than the usual input buffer takes small buffers; a longer one, and any
// input that is no regular file, the usual ones.
TEST(StreamBuffersTest, SmallBuffersOnlyForAShortRegularFile) {
  const auto usual = static_cast<std::int64_t>(platform::kInputBufferBytes);
  struct Case {
    std::int64_t file_bytes;
    bool small;
  } cases[] = {
      {0, true},      {418, true},          {65536, true}, {usual - 1, true},
      {usual, false}, {usual * 500, false}, {-1, false},  // a pipe, a terminal
  };
  for (const Case& c : cases) {
    const platform::StreamBuffers buffers = platform::stream_buffers_for(c.file_bytes);
    EXPECT_EQ(buffers.input,
              c.small ? platform::kSmallFileBufferBytes : platform::kInputBufferBytes)
        << c.file_bytes;
    EXPECT_EQ(buffers.output,
              c.small ? platform::kSmallFileBufferBytes : platform::kOutputBufferBytes)
        << c.file_bytes;
  }
}

}  // namespace
