#include "sort/store/output/line_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/claim.h"
#include "platform/text_stream.h"
#include "sort/store/pool/work_pool.h"
#include "tests/fake_stream.h"
#include "tests/line_ends.h"
#include "tests/line_table_builder.h"
#include "tests/memory_streams.h"

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using testing_support::FakeStream;
using testing_support::FakeStreamScope;

// Tables laid out as the line store lays them out, the pairs in an order of their own, as after
// a sort. A blank line's slot begins with its zero byte and is as long as the line was, and the
// bytes after the zero are not zero, so that a length taken from anything but the table's rule
// shows.
using Table = testing_support::BuiltTable;

// Texts of 0 to `longest` bytes, many of them from 0x80 to 0xFF; about `blank_percent` in 100
// lines blank.
Table make_table(std::size_t lines, unsigned seed, int blank_percent = 10,
                 std::size_t longest = 133) {
  std::mt19937 random(seed);
  testing_support::LineTableBuilder builder;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t length = random() % (longest + 1);
    const bool blank = static_cast<int>(random() % 100) < blank_percent;
    std::string text;
    for (std::size_t k = 0; !blank && k < length; ++k) {
      char c = static_cast<char>(random() % 2 ? 0x80 + random() % 0x80 : ' ' + random() % 95);
      text += c;
    }
    const std::string key(1 + random() % 134, static_cast<char>('A' + random() % 26));
    if (blank) {
      builder.add_blank(length, key);
    } else {
      builder.add(text, key);
    }
  }
  Table table = builder.finish();
  sort::NarrowPair* pairs =
      sort::narrow_pairs(testing_support::table_view(table, table.entries.data()));
  std::shuffle(pairs, pairs + table.lines(), random);
  return table;
}

// The lines of `table` in the table's own order, through the writer and the threads of `pool`.
void write_lines(const sort::LineTable& table, platform::TextOutput& output, sort::WorkPool& pool,
                 const sort::OutputLayout& layout = {}) {
  if (table.lines <= 0 || platform::write_error(output) != 0) return;
  sort::LineWriter writer(table, output, pool.threads(), layout);
  writer.finish(pool);
}

// The plain sequential write: each text up to its zero byte, then a line feed, through the
// output's own block.
std::string written_one_by_one(const Table& table) {
  std::string bytes;
  platform::TextOutput output = testing_support::output_to_text(bytes);
  for (std::size_t i = 0; i < table.lines(); ++i) {
    const char* text = table.space.data() + table.entries[2 * i];
    platform::put_bytes(output, text, std::strlen(text));
    platform::put_bytes(output, "\n", 1);
  }
  platform::flush_output(output);
  return bytes;
}

std::string written_in_parallel(const Table& table, sort::WorkPool& pool,
                                const sort::OutputLayout& layout = {}) {
  std::string bytes;
  platform::TextOutput output = testing_support::output_to_text(bytes, 64);
  std::vector<std::uint32_t> entries = table.entries;
  write_lines(testing_support::table_view(table, entries.data()), output, pool, layout);
  EXPECT_TRUE(platform::flush_output(output));
  return bytes;
}

sort::OutputLayout layout_of(std::size_t stretch_lines, std::size_t buffer_bytes) {
  sort::OutputLayout layout;
  layout.stretch_lines = stretch_lines;
  layout.buffer_bytes = buffer_bytes;
  return layout;
}

// The usual layout, and buffers so small that stretches end early, lines find no room, a
// buffer holds no line at all or exactly its stretch.
const sort::OutputLayout kLayouts[] = {
    sort::OutputLayout{}, layout_of(1, 0),     layout_of(1, 1),    layout_of(1, 134),
    layout_of(1, 135),    layout_of(2, 136),   layout_of(3, 60),   layout_of(7, 300),
    layout_of(16, 1),     layout_of(64, 4096), layout_of(0, 4096), layout_of(500, 1 << 16),
};

TEST(WriteLines, EqualsTheSequentialWriteForEveryThreadCountAndLayout) {
  const Table table = make_table(3000, 1);
  const std::string expected = written_one_by_one(table);
  for (int threads = 1; threads <= 8; ++threads) {
    sort::WorkPool pool(threads);
    for (const sort::OutputLayout& layout : kLayouts) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(layout.stretch_lines) +
                   " lines in " + std::to_string(layout.buffer_bytes) + " bytes");
      EXPECT_TRUE(written_in_parallel(table, pool, layout) == expected);
    }
  }
}

// Many stretches and rounds: more lines than the usual layout gathers in one round.
TEST(WriteLines, EqualsTheSequentialWriteOnALargeTable) {
  const Table table = make_table(100000, 2, 5);
  const std::string expected = written_one_by_one(table);
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    sort::WorkPool pool(threads);
    EXPECT_TRUE(written_in_parallel(table, pool) == expected);
  }
}

TEST(WriteLines, FewLines) {
  for (std::size_t lines : {0, 1, 2, 3}) {
    for (int blank_percent : {0, 100}) {
      SCOPED_TRACE(std::to_string(lines) + " lines, blank: " + std::to_string(blank_percent));
      const Table table = make_table(lines, 3, blank_percent);
      sort::WorkPool pool(4);
      for (const sort::OutputLayout& layout : kLayouts)
        EXPECT_EQ(written_one_by_one(table), written_in_parallel(table, pool, layout));
    }
  }
}

// Lines of one length: the buffer holds the whole stretch, all but its last line, exactly one
// line, or none; the line end alone finding no room counts as the line finding none.
TEST(WriteLines, BufferEdgesOfAStretch) {
  testing_support::LineTableBuilder builder;
  for (int i = 0; i < 10; ++i)
    builder.add("line " + std::to_string(1000 + i), "KEY");  // 9 characters
  const Table table = builder.finish();
  const std::string expected = written_one_by_one(table);
  const std::size_t line = platform::kCrLfLineEnd ? 11 : 10;
  ASSERT_EQ(10 * line, expected.size());
  sort::WorkPool pool(3);
  for (std::size_t room :
       {4 * line, 4 * line - 1, 3 * line, 3 * line - 1, line + 1, line, line - 1, std::size_t{0}}) {
    SCOPED_TRACE(room);
    EXPECT_EQ(expected, written_in_parallel(table, pool, layout_of(4, room)));
  }
}

TEST(WriteLines, WideEntriesGiveTheSameBytes) {
  const Table table = make_table(5000, 4);
  std::vector<std::uint64_t> wide(table.entries.begin(), table.entries.end());
  sort::WorkPool pool(4);
  for (const sort::OutputLayout& layout : {sort::OutputLayout{}, layout_of(3, 100)}) {
    std::string bytes;
    platform::TextOutput output = testing_support::output_to_text(bytes);
    write_lines(testing_support::table_view(table, wide.data()), output, pool, layout);
    platform::flush_output(output);
    EXPECT_TRUE(bytes == written_one_by_one(table));
  }
}

// A carriage return and line feed after each text, as on Windows, gathered and not.
TEST(WriteLines, CrLfLineEnds) {
  const Table table = make_table(2000, 5);
  std::string expected;
  for (std::size_t i = 0; i < table.lines(); ++i)
    expected += std::string(table.space.data() + table.entries[2 * i]) + "\r\n";
  sort::WorkPool pool(4);
  for (sort::OutputLayout layout : {sort::OutputLayout{}, layout_of(5, 136), layout_of(5, 300)}) {
    layout.line_end = "\r\n";
    EXPECT_TRUE(written_in_parallel(table, pool, layout) == expected);
  }
}

// Output already pending goes first.
TEST(WriteLines, PendingOutputComesFirst) {
  const Table table = make_table(100, 6);
  sort::WorkPool pool(2);
  std::string bytes;
  platform::TextOutput output = testing_support::output_to_text(bytes);
  platform::put_text(output, "pending\n");
  std::vector<std::uint32_t> entries = table.entries;
  write_lines(testing_support::table_view(table, entries.data()), output, pool, layout_of(8, 500));
  platform::flush_output(output);
  EXPECT_EQ(testing_support::line_ends("pending\n") + written_one_by_one(table), bytes);
}

// A stream that takes three bytes a write gets every byte, once, in order.
TEST(WriteLines, ShortWritesDeliverEveryByteInOrder) {
  const Table table = make_table(3000, 7);
  const std::string expected = written_one_by_one(table);
  for (int threads : {1, 4}) {
    sort::WorkPool pool(threads);
    for (const sort::OutputLayout& layout : {sort::OutputLayout{}, layout_of(7, 300)}) {
      SCOPED_TRACE(threads);
      FakeStream stream;
      FakeStreamScope scope(stream);
      platform::TextOutput output = testing_support::output_to_fake(100);
      std::vector<std::uint32_t> entries = table.entries;
      write_lines(testing_support::table_view(table, entries.data()), output, pool, layout);
      EXPECT_TRUE(platform::flush_output(output));
      EXPECT_TRUE(stream.received == expected);
    }
  }
}

// A write that fails ends the output there: the error is kept, what arrived is the output's
// beginning, and nothing is tried after it.
TEST(WriteLines, FirstWriteErrorStopsTheOutput) {
  const Table table = make_table(20000, 8);
  const std::string expected = written_one_by_one(table);
  for (int threads : {1, 2, 8}) {
    sort::WorkPool pool(threads);
    for (const sort::OutputLayout& layout : {sort::OutputLayout{}, layout_of(7, 300)}) {
      for (std::size_t capacity : {std::size_t{0}, std::size_t{1000}, expected.size() / 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, fails after " + std::to_string(capacity));
        FakeStream stream;
        stream.most_per_write = 4096;
        stream.capacity = capacity;
        FakeStreamScope scope(stream);
        platform::TextOutput output = testing_support::output_to_fake(100);
        std::vector<std::uint32_t> entries = table.entries;
        write_lines(testing_support::table_view(table, entries.data()), output, pool, layout);
        EXPECT_FALSE(platform::flush_output(output));
        EXPECT_EQ(ENOSPC, platform::write_error(output));
        EXPECT_TRUE(stream.received == expected.substr(0, capacity));
        EXPECT_EQ(0u, stream.writes_after_failure);
      }
    }
  }
}

// Whichever claim of the output's memory the system refuses, the list of buffers or any one of
// them, and whether every claim after it is refused too, the same bytes are written.
TEST(WriteLines, RefusedBuffersGiveTheSameBytes) {
  const Table table = make_table(30000, 9);
  const std::string expected = written_one_by_one(table);
  for (int threads : {1, 4}) {
    sort::WorkPool pool(threads);
    for (const sort::OutputLayout& layout : {sort::OutputLayout{}, layout_of(7, 300)}) {
      // The list, then two sets of twice as many buffers as threads.
      for (std::int64_t refused = 1; refused <= 2 + 4 * threads; ++refused) {
        for (bool all_after : {false, true}) {
          SCOPED_TRACE(std::to_string(threads) + " threads, claim " + std::to_string(refused) +
                       (all_after ? " and after" : ""));
          std::string bytes;
          platform::TextOutput output = testing_support::output_to_text(bytes, 64);
          std::vector<std::uint32_t> entries = table.entries;
          platform::fail_claim_at(refused, all_after);
          write_lines(testing_support::table_view(table, entries.data()), output, pool, layout);
          platform::fail_claim_at(0);
          EXPECT_TRUE(platform::flush_output(output));
          EXPECT_TRUE(bytes == expected);
        }
      }
    }
  }
}

// A write error met on the path without buffers ends the output there, as on the other.
TEST(WriteLines, WriteErrorWithoutBuffersStopsTheOutput) {
  const Table table = make_table(5000, 10);
  const std::string expected = written_one_by_one(table);
  sort::WorkPool pool(4);
  FakeStream stream;
  stream.most_per_write = 4096;
  stream.capacity = expected.size() / 3;
  FakeStreamScope scope(stream);
  platform::TextOutput output = testing_support::output_to_fake(100);
  std::vector<std::uint32_t> entries = table.entries;
  platform::fail_claim_at(1, true);
  write_lines(testing_support::table_view(table, entries.data()), output, pool);
  platform::fail_claim_at(0);
  EXPECT_FALSE(platform::flush_output(output));
  EXPECT_EQ(ENOSPC, platform::write_error(output));
  EXPECT_TRUE(stream.received == expected.substr(0, stream.capacity));
  EXPECT_EQ(0u, stream.writes_after_failure);
}

#ifdef __linux__
// Everything written to a pipe, read by a thread of its own until the pipe is closed.
struct DrainedPipe {
  int ends[2] = {-1, -1};
  std::string received;
  std::thread reader;
  DrainedPipe() {
    EXPECT_EQ(0, ::pipe(ends));
    reader = std::thread([this] {
      char bytes[4096];
      for (;;) {
        const ssize_t got = ::read(ends[0], bytes, sizeof bytes);
        if (got <= 0) return;
        received.append(bytes, static_cast<std::size_t>(got));
      }
    });
  }
  int size() const { return ::fcntl(ends[1], F_GETPIPE_SZ); }
  void finish() {
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
  }
};

// The size the system grants a fresh pipe that asks for more.
std::int64_t granted_pipe_size() {
  int ends[2];
  EXPECT_EQ(0, ::pipe(ends));
  const std::int64_t granted = platform::enlarge_pipe(ends[1]);
  ::close(ends[0]);
  ::close(ends[1]);
  return granted;
}

// More than one stretch written to a pipe grows it as far as the system lets it grow; one
// stretch leaves it as it was. The bytes are the same either way.
TEST(WriteLines, ALargeOutputEnlargesItsPipe) {
  const std::int64_t granted = granted_pipe_size();
  sort::WorkPool pool(4);
  for (std::size_t lines : {std::size_t{20000}, std::size_t{100}}) {
    SCOPED_TRACE(lines);
    const Table table = make_table(lines, 11);
    DrainedPipe pipe;
    const int before = pipe.size();
    platform::TextOutput output = platform::output_to_stream(pipe.ends[1]);
    std::vector<std::uint32_t> entries = table.entries;
    write_lines(testing_support::table_view(table, entries.data()), output, pool);
    EXPECT_TRUE(platform::flush_output(output));
    EXPECT_EQ(lines > 2048 ? granted : before, pipe.size());
    pipe.finish();
    EXPECT_TRUE(pipe.received == written_one_by_one(table));
  }
}
#endif

TEST(WriteLines, TextLengthComesFromTheTable) {
  const char space[] = "abc\0KEY\0\0BBBB\0KEY";
  EXPECT_EQ(3u, sort::text_length_of(space, sort::NarrowPair{0, 4}));
  EXPECT_EQ(0u, sort::text_length_of(space, sort::NarrowPair{8, 14}));  // a blank line
  EXPECT_EQ(3u, sort::text_length_of(space, sort::WidePair{0, 4}));
}

}  // namespace

namespace {

// In lent memory of 4 bytes a line (what the order keeps for the output) the stretches stay
// long, with fewer buffers rather than shorter ones: every write of a file or a pipe costs a
// call, and each one wakes the reader. The buffers lie in the lent memory: only the list of
// their headers is claimed. The bytes are those of the plain write.
TEST(WriteLines, ASmallLentMemoryKeepsTheWritesLong) {
  const std::size_t lines = 200000;
  const Table table = make_table(lines, 12, 2);
  const std::string expected = written_one_by_one(table);
  std::vector<char> lent(4 * lines);
  sort::WorkPool pool(8);
  FakeStream stream;
  stream.most_per_write = std::string::npos;
  FakeStreamScope scope(stream);
  platform::TextOutput output = testing_support::output_to_fake(100);
  std::vector<std::uint32_t> entries = table.entries;
  {
    const std::int64_t claims = platform::claims_made();
    sort::LineWriter writer(testing_support::table_view(table, entries.data()), output, 8, {},
                            {lent.data(), lent.size()}, false);
    ASSERT_TRUE(writer.pipelined());
    EXPECT_EQ(1, platform::claims_made() - claims);
    writer.finish(pool);
  }
  EXPECT_TRUE(platform::flush_output(output));
  EXPECT_TRUE(stream.received == expected);
  EXPECT_LE(stream.writes, lines / 1024 + 1);
}

}  // namespace
