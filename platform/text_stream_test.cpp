#include "platform/text_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/claim.h"
#include "tests/line_ends.h"

namespace {

// A default view has no data pointer; reading it must not pass that pointer on.
TEST(TextStream, EmptyViewEndsAtOnce) {
  platform::TextInput input = platform::input_from_text(std::string_view{});
  EXPECT_FALSE(platform::fill_input(input));
  EXPECT_TRUE(input.source_ended);
  EXPECT_FALSE(platform::fill_input(input));
}

// The bytes fill_input still gives.
std::string rest_of(platform::TextInput& input) {
  std::string rest;
  while (platform::fill_input(input)) {
    rest.append(input.block.data() + input.pos, input.end - input.pos);
    input.pos = input.end;
  }
  return rest;
}

// What is left of the input after the key.
std::string rest_after_key(platform::TextInput& input) {
  platform::take_key(input);
  return rest_of(input);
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

// A block that cannot be claimed: the stream reads and writes through the small buffer it
// holds itself, and the bytes are those that the full block gives.
TEST(TextStream, StreamsWhoseBlockCannotBeClaimedGiveTheSameBytes) {
  std::string lines;
  std::string text;
  for (int i = 0; i < 400; ++i) {
    lines += "line " + std::to_string(i) + "\n";
    text += "line " + std::to_string(i) + "\r\n";
  }
  text +=
      "\x1A"
      "after the end\n";
  platform::TextInput full = platform::input_from_text(text);
  ASSERT_EQ(platform::kInputBlockBytes, full.block.size());
  const std::string cleaned = rest_of(full);
  ASSERT_EQ(lines, cleaned);

  platform::fail_claim_at(1);
  platform::TextInput input = platform::input_from_text(text);
  platform::fail_claim_at(1);
  std::string written;
  platform::TextOutput output = platform::output_to_text(written);
  platform::fail_claim_at(0);
  EXPECT_EQ(platform::kFallbackBlockBytes, input.block.size());
  EXPECT_EQ(platform::kFallbackBlockBytes, output.block.size());

  // Part of the input is taken, then the stream moves, its buffered bytes with it.
  ASSERT_TRUE(platform::fill_input(input));
  input.pos = 100;
  platform::TextInput moved = std::move(input);
  EXPECT_EQ(cleaned.substr(100), rest_of(moved));

  platform::put_text(output, cleaned);
  EXPECT_TRUE(platform::flush_output(output));
  EXPECT_EQ(testing_support::line_ends(cleaned), written);
}

// A stream assigned over gives back the block it held (the leak checker of the sanitizer build
// sees one kept) and reads on as the stream it was given, whether each block was claimed or is
// the small buffer the stream holds itself.
TEST(TextStream, AStreamAssignedOverTakesTheOthersBlockAndBytes) {
  for (const bool held_claimed : {true, false}) {
    for (const bool given_claimed : {true, false}) {
      SCOPED_TRACE(std::string(held_claimed ? "a claimed block" : "the small buffer") +
                   " assigned over by " + (given_claimed ? "a claimed block" : "the small buffer"));
      platform::fail_claim_at(held_claimed ? 0 : 1);
      platform::TextInput input = platform::input_from_text("first\n", 4096);
      platform::fail_claim_at(0);
      ASSERT_TRUE(platform::fill_input(input));  // bytes of its own in its block
      platform::fail_claim_at(given_claimed ? 0 : 1);
      input = platform::input_from_text("second\n", 4096);
      platform::fail_claim_at(0);
      EXPECT_EQ(given_claimed ? 4096 : platform::kFallbackBlockBytes, input.block.size());
      EXPECT_EQ("second\n", rest_of(input));
    }
  }
}

}  // namespace
