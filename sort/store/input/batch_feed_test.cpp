#include "sort/store/input/batch_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

}  // namespace
