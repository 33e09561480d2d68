#include "platform/text_stream.h"

#include <gtest/gtest.h>

namespace {

// A default view has no data pointer; reading it must not pass that pointer on.
TEST(TextStream, EmptyViewEndsAtOnce) {
  platform::TextInput input = platform::input_from_text(std::string_view{});
  EXPECT_FALSE(platform::fill_input(input));
  EXPECT_TRUE(input.source_ended);
  EXPECT_FALSE(platform::fill_input(input));
}

}  // namespace
