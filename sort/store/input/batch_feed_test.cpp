#include "sort/store/input/batch_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "tests/scripted_stream.h"

namespace {

// Takes every batch of a feed over a pipe that gives `input` in reads of `chunk` bytes, as the
// input phase takes them: each batch's lines up to its last line feed, the rest carried in front
// of the next batch. Returns the bytes taken, in order.
std::string take_all(const std::string& input, std::size_t chunk, std::size_t batch_bytes,
                     bool& read_ahead) {
  platform::TextInput text_input = testing_support::scripted_input(input, chunk);
  sort::InputSource source = sort::open_input_source(text_input);
  sort::ReadTuning tuning;
  tuning.stream_batch_bytes = batch_bytes;
  sort::WorkPool pool(2);
  sort::BatchFeed feed(source, tuning, pool, true);
  std::string taken;
  sort::Batch batch = feed.first();
  std::size_t carry = 0;
  for (;;) {
    const char* data = batch.bytes - carry;
    const std::size_t size = carry + batch.size;
    if (batch.ends) {
      taken.append(data, size);
      break;
    }
    const std::size_t last = std::string_view(data, size).rfind('\n');
    const std::size_t unfinished = last == std::string_view::npos ? 0 : last + 1;
    taken.append(data, unfinished);
    carry = size - unfinished;
    batch = feed.next(data + unfinished, carry);
  }
  read_ahead = feed.reads_ahead();
  return taken;
}

std::string lines_of(std::size_t bytes) {
  std::string lines;
  for (int i = 0; lines.size() < bytes; ++i) {
    lines += "line " + std::to_string(i * 7919 % 100000) + std::string(i % 50, 'x') + "\n";
  }
  return lines;
}

// A pipe is read a read a batch until it has given a batch's worth of bytes, then by a thread
// of its own: a pipe of a few lines starts none, and the line cut between the two ways of
// reading arrives whole.
TEST(BatchFeedTest, PipeIsReadAheadOnlyOnceItHasGivenABatchWorth) {
  struct Case {
    const char* name;
    std::string input;
    std::size_t chunk;
    bool reads_ahead;
  };
  const Case cases[] = {
      {"a few lines", "b\na\nc\n", 4096, false},
      {"a batch's worth less a byte, in one read", lines_of(4096).substr(0, 4095), 4096, false},
      {"many batches, in reads that cut lines", lines_of(200000), 37, true},
      {"many batches, in whole batches", lines_of(200000), 4096, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool read_ahead = false;
    EXPECT_EQ(c.input, take_all(c.input, c.chunk, 4096, read_ahead));
    EXPECT_EQ(c.reads_ahead, read_ahead);
  }
}

// A stream without end: every read gives what it is asked for, at most 1024 bytes of lines, and
// each one is counted.
std::atomic<int> endless_reads{0};
std::atomic<std::size_t> endless_given{0};

std::ptrdiff_t read_endless(int, char* buffer, std::size_t size, int&) {
  const std::size_t take = std::min<std::size_t>(size, 1024);
  std::memset(buffer, 'e', take);
  if (take > 0) buffer[take - 1] = '\n';
  endless_given += take;
  ++endless_reads;
  return static_cast<std::ptrdiff_t>(take);
}

// Once it has read ahead as far as its buffers hold, the thread waits for the feed; a feed that
// is let go then (as when a line stops the run) ends its thread without another read.
TEST(BatchFeedTest, AFeedLetGoEndsItsThreadWithoutAnotherRead) {
  endless_reads = 0;
  endless_given = 0;
  platform::TextInput input = platform::input_from_stream(1 << 24, 64, read_endless);
  sort::InputSource source = sort::open_input_source(input);
  sort::ReadTuning tuning;
  tuning.stream_batch_bytes = 4096;
  sort::WorkPool pool(2);
  int reads = 0;
  {
    sort::BatchFeed feed(source, tuning, pool, true);
    sort::Batch batch = feed.first();
    while (!feed.reads_ahead()) batch = feed.next(batch.bytes + batch.size, 0);
    // A batch's worth read before the thread, then its four buffers of 4096 bytes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (endless_given < 5 * 4096 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    ASSERT_EQ(5u * 4096, endless_given.load());
    reads = endless_reads;
  }
  // Time for a thread left behind to go on reading, which it must not.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(reads, endless_reads.load());
  EXPECT_EQ(5u * 4096, endless_given.load());
}

}  // namespace
