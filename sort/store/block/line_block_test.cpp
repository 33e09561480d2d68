#include "sort/store/block/line_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/line_block_seam.h"

namespace {

// Whether [offset, offset + size) of `memory` lies inside [base, base + bytes).
bool inside(const sort::BlockPages& range, const char* base, std::size_t bytes) {
  return range.memory == base && range.offset <= bytes && range.size <= bytes - range.offset;
}

// The pages that a release hands back lie inside the block or its wide table, and cover
// every entry of the table and every byte written to string space: handing back less would
// only leave pages to the release, but more would clear memory that is not the block's.
TEST(LineBlockTest, WrittenPagesLieInsideTheBlockAndCoverWhatWasWritten) {
  constexpr std::int64_t kBlockBytes = std::int64_t{32} << 20;
  constexpr std::int64_t kLineBytes = 60;
  for (const std::int64_t file_bytes : {std::int64_t{0}, std::int64_t{1} << 20}) {
    for (const bool widens : {false, true}) {
      SCOPED_TRACE(std::to_string(file_bytes) + " bytes of file copy" +
                   (widens ? ", widened" : ""));
      sort::LineBlock block;
      ASSERT_TRUE(block.claim(kBlockBytes, 16, sort::KeyForm{}, file_bytes));
      if (widens) sort::LineBlockSeam::set_narrow_limit(block, 100000);
      for (int line = 0; line < 20000; ++line) {
        sort::BlockPlace place = block.place();
        const std::int64_t at = place.written;
        ASSERT_TRUE(block.reserve(place + sort::BlockPlace{1, kLineBytes, kLineBytes}));
        std::memset(block.string_space() + at, 'x', kLineBytes - 1);
        block.string_space()[at + kLineBytes - 1] = '\0';
        block.place_pair(place.lines, at, at + kLineBytes - 1);
        block.count_in(place + sort::BlockPlace{1, kLineBytes, kLineBytes});
      }
      const auto figures = testing_support::block_figures(block);
      ASSERT_EQ(widens, figures.wide_table != nullptr);
      sort::BlockPages pages[3];
      const int count = block.written_pages(pages);
      ASSERT_EQ(widens ? 3 : 2, count);
      const auto reserved = static_cast<std::size_t>(figures.reserved);
      const auto entries = static_cast<std::size_t>(figures.entry_count);
      EXPECT_TRUE(inside(pages[0], figures.memory, reserved));
      EXPECT_GE(pages[0].size, 4 * entries);
      const sort::BlockPages& space = pages[count - 1];
      EXPECT_TRUE(inside(space, figures.memory, reserved));
      EXPECT_EQ(figures.string_space, figures.memory + space.offset);
      EXPECT_GE(space.size, static_cast<std::size_t>(figures.written));
      if (widens) {
        EXPECT_TRUE(inside(pages[1], reinterpret_cast<char*>(figures.wide_table),
                           figures.wide_table_bytes));
        EXPECT_GE(pages[1].size, 8 * entries);
      }
      block.release();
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
    ASSERT_TRUE(block.claim(std::int64_t{1} << 19, 8, sort::KeyForm{}));
    sort::LineBlockSeam::set_narrow_limit(block, narrow_limit);
    const std::int64_t lines = testing_support::block_figures(block).table_capacity / 2;
    for (std::int64_t line = 0; line < lines; ++line) {
      const sort::BlockPlace place = block.place();
      const std::int64_t at = place.written;
      const sort::BlockPlace behind = place + sort::BlockPlace{1, 2, 2};
      ASSERT_TRUE(block.reserve(behind)) << "line " << line;
      block.string_space()[at] = static_cast<char>('a' + line % 26);
      block.string_space()[at + 1] = '\0';
      block.place_pair(place.lines, at, at + 2);
      block.count_in(behind);
    }
    const auto figures = testing_support::block_figures(block);
    ASSERT_NE(nullptr, figures.wide_table);
    ASSERT_EQ(figures.table_capacity, figures.entry_count);
    const sort::LineTable table = block.table();
    for (std::int64_t line = 0; line < lines; ++line) {
      const auto at = static_cast<std::size_t>(line);
      ASSERT_EQ(2 * at, sort::text_offset(table, at)) << "line " << line;
      ASSERT_EQ(std::string(1, static_cast<char>('a' + line % 26)), sort::line_text(table, at));
    }
    block.release();
  }
}

}  // namespace
