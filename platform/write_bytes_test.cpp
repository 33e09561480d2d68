/*
 * Checks that output reaches a stream whole and in order when each write takes only part of it,
 * and that a failing write ends it with an error. A FakeStream is given its limits, a
 * FakeStreamScope puts it in place for the fake write call, and the bytes received are compared
 * with the payload sent. The first tests call write_bytes directly. The later ones go through a
 * TextOutput, which may hold bytes back, so they flush before they look at the result.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/text_stream.h"
#include "tests/fake_stream.h"
#include "tests/memory_streams.h"

namespace {

using testing_support::FakeStream;
using testing_support::FakeStreamScope;

// Bytes that no output translates (no line feed), each position distinct within 251 bytes.
std::string payload(std::size_t size) {
  std::string bytes(size, '\0');
  // The values run from 32 to 121, so a line feed (10) cannot occur.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(' ' + (i * 7 + i / 251) % 90);
  return bytes;
}

TEST(WriteBytes, ShortWritesDeliverEveryByteOnceInOrder) {
  for (std::size_t most : {1, 2, 3, 7, 1 << 20}) {
    for (std::size_t size : {0, 1, 2, 3, 4, 1000, 65537}) {
      SCOPED_TRACE(std::to_string(most) + " a write, " + std::to_string(size) + " bytes");
      FakeStream stream;
      stream.most_per_write = most;
      // The write call is handed no stream, so the scope must stand before the first write.
      FakeStreamScope scope(stream);
      const std::string bytes = payload(size);
      EXPECT_EQ(0,
                platform::write_bytes(7, bytes.data(), bytes.size(), testing_support::fake_write));
      EXPECT_TRUE(stream.received == bytes);
      // The quotient rounds up: 1000 bytes at 7 a write take 143 writes, the last of 6 bytes, and
      // size 0 takes none.
      EXPECT_EQ((size + most - 1) / most, stream.writes);
    }
  }
}

TEST(WriteBytes, FailedWriteReturnsItsErrorAfterTheBytesThatArrived) {
  for (int failure : {ENOSPC, EPIPE, EIO}) {
    FakeStream stream;
    stream.capacity = 10;
    stream.failure = failure;
    FakeStreamScope scope(stream);
    const std::string bytes = payload(100);
    EXPECT_EQ(failure,
              platform::write_bytes(7, bytes.data(), bytes.size(), testing_support::fake_write));
    EXPECT_EQ(bytes.substr(0, 10), stream.received);
    EXPECT_EQ(0u, stream.writes_after_failure);
  }
}

TEST(WriteBytes, WriteThatTakesNothingEndsWithAnError) {
  FakeStream stream;
  stream.takes_nothing = true;
  FakeStreamScope scope(stream);
  EXPECT_EQ(EIO, platform::write_bytes(7, "abc", 3, testing_support::fake_write));
  // A single call shows that a write of 0 bytes is not tried again.
  EXPECT_EQ(1u, stream.writes);
}

// Text output writes its block through the call it holds: many puts of odd sizes through a
// small block reach a stream that takes three bytes a write whole and in order.
TEST(TextOutputWrites, FlushAfterShortWritesKeepsEveryByteInOrder) {
  FakeStream stream;
  FakeStreamScope scope(stream);
  platform::TextOutput output = testing_support::output_to_fake(16);
  const std::string bytes = payload(5000);
  for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece % 37 + 1) {
    // Pieces grow from 1 to 37 and start over, 703 bytes a round. After seven rounds and pieces 1
    // to 12, 4999 bytes are out, so the piece of 13 is cut to 1.
    const std::size_t take = std::min(piece, bytes.size() - at);
    platform::put_bytes(output, bytes.data() + at, take);
  }
  EXPECT_TRUE(platform::flush_output(output));
  EXPECT_TRUE(stream.received == bytes);
}

// What was pending goes first, then the gathered bytes, from the caller's buffer.
TEST(TextOutputWrites, GatheredBytesFollowWhatWasPending) {
  FakeStream stream;
  FakeStreamScope scope(stream);
  platform::TextOutput output = testing_support::output_to_fake(64);
  const std::string gathered = payload(1000);
  platform::put_text(output, "first ");
  platform::write_gathered(output, gathered.data(), gathered.size());
  platform::put_text(output, " last");
  EXPECT_TRUE(platform::flush_output(output));
  EXPECT_EQ("first " + gathered + " last", stream.received);

  // The same puts into a string must give the same bytes; without line feeds, line-end translation
  // cannot make the two differ.
  std::string captured;
  platform::TextOutput capture = testing_support::output_to_text(captured, 64);
  platform::put_text(capture, "first ");
  platform::write_gathered(capture, gathered.data(), gathered.size());
  platform::put_text(capture, " last");
  EXPECT_TRUE(platform::flush_output(capture));
  EXPECT_EQ(stream.received, captured);
}

// The first error is kept; nothing is written after it, neither from the block nor gathered.
TEST(TextOutputWrites, FirstWriteErrorIsKeptAndLaterOutputDropped) {
  FakeStream stream;
  stream.capacity = 20;
  FakeStreamScope scope(stream);
  platform::TextOutput output = testing_support::output_to_fake(8);
  const std::string bytes = payload(100);
  platform::put_bytes(output, bytes.data(), bytes.size());
  platform::write_gathered(output, bytes.data(), bytes.size());
  platform::put_bytes(output, bytes.data(), bytes.size());
  EXPECT_FALSE(platform::flush_output(output));
  EXPECT_EQ(ENOSPC, platform::write_error(output));
  EXPECT_EQ(bytes.substr(0, 20), stream.received);
  // Zero here means that the kept error stops later output before the write call is reached.
  EXPECT_EQ(0u, stream.writes_after_failure);
}

}  // namespace
