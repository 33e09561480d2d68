#include "platform/text_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A default view has no data pointer; reading it must not pass that pointer on.
TEST(TextStream, EmptyViewEndsAtOnce) {
  platform::TextInput input = platform::input_from_text(std::string_view{});
  EXPECT_FALSE(platform::fill_input(input));
  EXPECT_TRUE(input.source_ended);
  EXPECT_FALSE(platform::fill_input(input));
}

// What is left of the input after the key: the bytes fill_input still gives.
std::string rest_after_key(platform::TextInput& input) {
  platform::take_key(input);
  std::string rest;
  while (platform::fill_input(input)) {
    rest.append(input.block.data() + input.pos, input.end - input.pos);
    input.pos = input.end;
  }
  return rest;
}

TEST(TextStream, KeyIsOneByteUnderTheInputRules) {
  struct Case {
    std::string_view bytes;
    std::string rest;
  } cases[] = {
      {"kxyz", "xyz"},
      {"\r\rkxy", "xy"},
      {"\x1A"
       "abc",
       ""},
      {"", ""},
      {"\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bytes));
    platform::TextInput input = platform::input_from_text(c.bytes);
    EXPECT_EQ(c.rest, rest_after_key(input));
  }
  // A byte already read into the block is the key.
  platform::TextInput buffered = platform::input_from_text("ab\r\nc");
  ASSERT_TRUE(platform::fill_input(buffered));
  EXPECT_EQ("b\nc", rest_after_key(buffered));
}

}  // namespace
