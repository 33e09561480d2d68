#include "sort/store/block/line_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Whether [offset, offset + size) of `memory` lies inside [base, base + bytes).
bool inside(const sort::BlockStretch& stretch, const char* base, std::size_t bytes) {
  return stretch.memory == base && stretch.offset <= bytes &&
         stretch.size <= bytes - stretch.offset;
}

// The stretches that a release hands back lie inside the block or its wide table, and cover
// every entry of the table and every byte written to string space: handing back less would
// only leave pages to the release, but more would clear memory that is not the block's.
TEST(LineBlockTest, WrittenStretchesLieInsideTheBlockAndCoverWhatWasWritten) {
  constexpr std::int64_t kBlockBytes = std::int64_t{32} << 20;
  constexpr std::int64_t kLineBytes = 60;
  for (const std::int64_t file_room : {std::int64_t{0}, std::int64_t{1} << 20}) {
    for (const bool widens : {false, true}) {
      SCOPED_TRACE(std::to_string(file_room) + " bytes of file room" + (widens ? ", widened" : ""));
      sort::LineBlock block;
      ASSERT_TRUE(sort::claim_line_block(block, kBlockBytes, 16, file_room));
      if (widens) block.narrow_limit = 100000;
      for (int line = 0; line < 20000; ++line) {
        const std::int64_t at = block.written;
        ASSERT_TRUE(sort::make_usable(block, block.entry_count + 2, block.next_free + kLineBytes,
                                      at + kLineBytes));
        std::memset(block.string_space + at, 'x', kLineBytes - 1);
        block.string_space[at + kLineBytes - 1] = '\0';
        sort::take_space(block, kLineBytes);
        sort::append_pair(block, at, at + kLineBytes - 1, at + kLineBytes);
      }
      ASSERT_EQ(widens, block.wide_table != nullptr);
      sort::BlockStretch stretches[3];
      const int count = sort::written_stretches(block, stretches);
      ASSERT_EQ(widens ? 3 : 2, count);
      const auto reserved = static_cast<std::size_t>(block.reserved);
      const auto entries = static_cast<std::size_t>(block.entry_count);
      EXPECT_TRUE(inside(stretches[0], block.memory, reserved));
      EXPECT_GE(stretches[0].size, 4 * entries);
      const sort::BlockStretch& space = stretches[count - 1];
      EXPECT_TRUE(inside(space, block.memory, reserved));
      EXPECT_EQ(block.string_space, block.memory + space.offset);
      EXPECT_GE(space.size, static_cast<std::size_t>(block.written));
      if (widens) {
        EXPECT_TRUE(inside(stretches[1], reinterpret_cast<char*>(block.wide_table),
                           block.wide_table_bytes));
        EXPECT_GE(stretches[1].size, 8 * entries);
      }
      sort::release_line_block(block);
    }
  }
}

// Widened (here from a small offset on, or at once), the table holds a pair for every two of its
// entries, up to its very last.
TEST(LineBlockTest, AWidenedTableHoldsAsManyPairsAsItsCapacity) {
  for (const std::int64_t narrow_limit : {std::int64_t{0}, std::int64_t{4000}}) {
    SCOPED_TRACE("narrow limit " + std::to_string(narrow_limit));
    sort::LineBlock block;
    // 512 KiB, an entry for each 8 bytes: 65536 entries, with string space to spare.
    ASSERT_TRUE(sort::claim_line_block(block, std::int64_t{1} << 19, 8));
    block.narrow_limit = narrow_limit;
    const std::int64_t lines = block.table_capacity / 2;
    for (std::int64_t line = 0; line < lines; ++line) {
      const std::int64_t at = block.written;
      ASSERT_TRUE(sort::make_usable(block, block.entry_count + 2, block.next_free + 2, at + 2))
          << "line " << line;
      block.string_space[at] = static_cast<char>('a' + line % 26);
      block.string_space[at + 1] = '\0';
      sort::take_space(block, 2);
      sort::append_pair(block, at, at + 2, at + 2);
    }
    ASSERT_NE(nullptr, block.wide_table);
    ASSERT_EQ(block.table_capacity, block.entry_count);
    const sort::LineTable table = sort::line_table(block);
    for (std::int64_t line = 0; line < lines; ++line) {
      const auto at = static_cast<std::size_t>(line);
      ASSERT_EQ(2 * at, sort::text_offset(table, at)) << "line " << line;
      ASSERT_EQ(std::string(1, static_cast<char>('a' + line % 26)), sort::line_text(table, at));
    }
    sort::release_line_block(block);
  }
}

}  // namespace
