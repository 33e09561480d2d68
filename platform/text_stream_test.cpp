#include "platform/text_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/claim.h"
#include "tests/line_ends.h"
#include "tests/memory_streams.h"

namespace {

// A default view has no data pointer; reading it must not pass that pointer on.
TEST(TextStream, EmptyViewEndsAtOnce) {
  platform::TextInput input = testing_support::input_from_text(std::string_view{});
  char line[4];
  EXPECT_TRUE(platform::take_line_bytes(input, line, sizeof line).input_ended);
  EXPECT_TRUE(platform::TestStreams::read_to_its_end(input));
  EXPECT_TRUE(platform::take_line_bytes(input, line, sizeof line).input_ended);
}

// The bytes the input still gives, line feeds included.
std::string rest_of(platform::TextInput& input) {
  std::string rest;
  char bytes[5];
  for (;;) {
    const platform::TakenBytes got = platform::take_line_bytes(input, bytes, sizeof bytes);
    if (got.input_ended) return rest;
    rest.append(bytes, got.length);
    if (got.line_ended) rest += '\n';
  }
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
    platform::TextInput input = testing_support::input_from_text(c.bytes);
    EXPECT_EQ(c.rest, rest_after_key(input));
  }
  // A byte already read into the buffer is the key.
  platform::TextInput buffered = testing_support::input_from_text("zab\r\nc");
  char first;
  ASSERT_EQ(1u, platform::take_line_bytes(buffered, &first, 1).length);
  EXPECT_EQ(6u, platform::TestStreams::bytes_taken(buffered));
  EXPECT_EQ("b\nc", rest_after_key(buffered));
}

// A buffer that cannot be claimed: the stream reads and writes through the few bytes it holds
// itself, and the bytes are those that the full buffer gives.
TEST(TextStream, StreamsWhoseBufferCannotBeClaimedGiveTheSameBytes) {
  std::string lines;
  std::string text;
  for (int i = 0; i < 400; ++i) {
    lines += "line " + std::to_string(i) + "\n";
    text += "line " + std::to_string(i) + "\r\n";
  }
  text +=
      "\x1A"
      "after the end\n";
  platform::TextInput full = testing_support::input_from_text(text);
  ASSERT_EQ(platform::kInputBufferBytes, platform::TestStreams::buffer_bytes(full));
  const std::string cleaned = rest_of(full);
  ASSERT_EQ(lines, cleaned);

  platform::fail_claim_at(1);
  platform::TextInput input = testing_support::input_from_text(text);
  platform::fail_claim_at(1);
  std::string written;
  platform::TextOutput output = testing_support::output_to_text(written);
  platform::fail_claim_at(0);
  EXPECT_EQ(platform::kFallbackBufferBytes, platform::TestStreams::buffer_bytes(input));
  EXPECT_EQ(platform::kFallbackBufferBytes, platform::TestStreams::buffer_bytes(output));

  // Part of the input is taken, then the stream moves, its buffered bytes with it.
  std::size_t taken = 0;
  char bytes[16];
  while (taken < 100) {
    const platform::TakenBytes got = platform::take_line_bytes(input, bytes, sizeof bytes);
    ASSERT_FALSE(got.input_ended);
    taken += got.length + (got.line_ended ? 1 : 0);
  }
  platform::TextInput moved = std::move(input);
  EXPECT_EQ(cleaned.substr(taken), rest_of(moved));

  platform::put_text(output, cleaned);
  EXPECT_TRUE(platform::flush_output(output));
  EXPECT_EQ(testing_support::line_ends(cleaned), written);
}

// A stream assigned over gives back the buffer it held (the leak checker of the sanitizer build
// sees one kept) and reads on as the stream it was given, whether each buffer was claimed or is
// the few bytes the stream holds itself.
TEST(TextStream, AStreamAssignedOverTakesTheOthersBufferAndBytes) {
  for (const bool held_claimed : {true, false}) {
    for (const bool given_claimed : {true, false}) {
      SCOPED_TRACE(std::string(held_claimed ? "a claimed buffer" : "the stream's own bytes") +
                   " assigned over by " +
                   (given_claimed ? "a claimed buffer" : "the stream's own bytes"));
      platform::fail_claim_at(held_claimed ? 0 : 1);
      platform::TextInput input = testing_support::input_from_text("first\n", 4096);
      platform::fail_claim_at(0);
      char first;  // the rest of the line waits in the buffer
      ASSERT_EQ(1u, platform::take_line_bytes(input, &first, 1).length);
      platform::fail_claim_at(given_claimed ? 0 : 1);
      input = testing_support::input_from_text("second\n", 4096);
      platform::fail_claim_at(0);
      EXPECT_EQ(given_claimed ? 4096 : platform::kFallbackBufferBytes,
                platform::TestStreams::buffer_bytes(input));
      EXPECT_EQ("second\n", rest_of(input));
    }
  }
}

}  // namespace
