#include "platform/stream_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/text_stream.h"

namespace {

// A regular file shorter than the usual input block takes small blocks; a longer one, and any
// input that is no regular file, the usual ones.
TEST(StreamBlocksTest, SmallBlocksOnlyForAShortRegularFile) {
  const auto usual = static_cast<std::int64_t>(platform::kInputBlockBytes);
  struct Case {
    std::int64_t file_bytes;
    bool small;
  } cases[] = {
      {0, true},      {418, true},          {65536, true}, {usual - 1, true},
      {usual, false}, {usual * 500, false}, {-1, false},  // a pipe, a terminal
  };
  for (const Case& c : cases) {
    const platform::StreamBlocks blocks = platform::stream_blocks_for(c.file_bytes);
    EXPECT_EQ(blocks.input, c.small ? platform::kSmallFileBlockBytes : platform::kInputBlockBytes)
        << c.file_bytes;
    EXPECT_EQ(blocks.output, c.small ? platform::kSmallFileBlockBytes : platform::kOutputBlockBytes)
        << c.file_bytes;
  }
}

}  // namespace
