#include "common/finish_streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/text_stream.h"
#include "tests/line_ends.h"
#include "tests/memory_streams.h"

namespace {

using testing_support::line_ends;

// Standard output and the error stream on one pipe, as on a console or under 2>&1: what was
// pending on the output comes before the message about the stream, in both kinds of failure.
TEST(FinishStreams, MessageFollowsThePendingOutputOnASharedStream) {
  std::string shared;
  platform::TextOutput output = testing_support::output_to_text(shared);
  platform::TextOutput errors = testing_support::output_to_text(shared);
  // An input whose stream fails at its first read: the read ends it.
  platform::TextInput input = platform::input_from_stream(
      1000, 64, [](int, char*, std::size_t, int& error) -> std::ptrdiff_t {
        error = EIO;
        return -1;
      });
  char line[8];
  ASSERT_TRUE(platform::take_line_bytes(input, line, sizeof line).input_ended);
  platform::put_text(output, "b\na\n");
  EXPECT_FALSE(common::finish_input(input, output, errors, "zarix"));
  EXPECT_EQ(line_ends("b\na\nzarix: read error: ") + platform::error_text(EIO) + line_ends("\n"),
            shared);
  EXPECT_TRUE(common::finish_output(output, errors, "zarix"));
  EXPECT_EQ(line_ends("b\na\nzarix: read error: ") + platform::error_text(EIO) + line_ends("\n"),
            shared);
}

TEST(FinishStreams, InputThatEndedWithoutAnErrorIsNoFailure) {
  std::string written;
  std::string messages;
  platform::TextOutput output = testing_support::output_to_text(written);
  platform::TextOutput errors = testing_support::output_to_text(messages);
  platform::TextInput input = testing_support::input_from_text("");
  platform::put_text(output, "x\n");
  EXPECT_TRUE(common::finish_input(input, output, errors, "quilmard"));
  EXPECT_EQ("", messages);
  EXPECT_TRUE(common::finish_output(output, errors, "quilmard"));
  EXPECT_EQ(line_ends("x\n"), written);
  EXPECT_EQ("", messages);
}

}  // namespace
