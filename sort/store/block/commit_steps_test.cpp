#include "sort/store/block/commit_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using sort::kCommitStep;
using sort::kSmallPagePart;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// Each step from a given state: how far the region becomes usable and where large pages are
// asked for.
TEST(CommitStepsTest, SmallPagesFirstThenLargeOnesOverTheRest) {
  constexpr std::int64_t kRegion = std::int64_t{17} << 30;
  struct Case {
    std::int64_t usable, need, limit;
    std::int64_t grown, large_from, large_bytes;
  };
  const Case cases[] = {
      // A small input: the small-page part alone, no large pages.
      {0, 1, kRegion, kSmallPagePart, 0, 0},
      {0, kSmallPagePart, kRegion, kSmallPagePart, 0, 0},
      // Past the small-page part: a whole step, and large pages over all the rest.
      {kSmallPagePart, kSmallPagePart + 1, kRegion, kCommitStep, kSmallPagePart,
       kRegion - kSmallPagePart},
      {0, kSmallPagePart + 1, kRegion, kCommitStep, kSmallPagePart, kRegion - kSmallPagePart},
      {0, 5 * kCommitStep / 2, kRegion, 3 * kCommitStep, kSmallPagePart, kRegion - kSmallPagePart},
      // Later steps ask for nothing more.
      {kCommitStep, kCommitStep + 1, kRegion, 2 * kCommitStep, 0, 0},
      {3 * kCommitStep, 5 * kCommitStep, kRegion, 5 * kCommitStep, 0, 0},
      // Never past the region, so a region within the small-page part never asks for large
      // pages.
      {0, 1, 1000, 1000, 0, 0},
      {0, kSmallPagePart, kSmallPagePart, kSmallPagePart, 0, 0},
      {kSmallPagePart, kSmallPagePart + 5, kSmallPagePart + 5, kSmallPagePart + 5, kSmallPagePart,
       5},
      {2 * kCommitStep, kRegion, kRegion, kRegion, 0, 0},
  };
  for (const Case& c : cases) {
    const sort::CommitStep step = sort::next_commit_step(c.usable, c.need, c.limit);
    EXPECT_EQ(step.usable, c.grown) << c.usable << " to " << c.need << " of " << c.limit;
    EXPECT_EQ(step.large_bytes, c.large_bytes) << c.usable << " to " << c.need;
    if (c.large_bytes > 0) {
      EXPECT_EQ(step.large_from, c.large_from) << c.usable << " to " << c.need;
    }
  }
}

// A region filled byte by byte to its end, in the steps given: usable always covers the need,
// never passes the region, and large pages are asked for exactly once, from the end of the
// small-page part to the end of the region.
TEST(CommitStepsTest, ARegionFilledToItsEndAsksForLargePagesOnce) {
  for (const std::int64_t limit : {std::int64_t{1}, kSmallPagePart - 1, kSmallPagePart,
                                   kSmallPagePart + 1, 3 * kCommitStep + 12345}) {
    std::int64_t usable = 0;
    int asked = 0;
    int steps = 0;
    for (std::int64_t need = 1; usable < limit; need = std::min(limit, need + 4099)) {
      if (need <= usable) continue;
      const sort::CommitStep step = sort::next_commit_step(usable, need, limit);
      ++steps;
      ASSERT_GE(step.usable, need);
      ASSERT_LE(step.usable, limit);
      if (step.large_bytes > 0) {
        ++asked;
        EXPECT_EQ(step.large_from, kSmallPagePart);
        EXPECT_EQ(step.large_from + step.large_bytes, limit);
      }
      usable = step.usable;
    }
    EXPECT_EQ(asked, limit > kSmallPagePart ? 1 : 0) << limit;
    EXPECT_LE(steps, 2 + limit / kCommitStep) << limit;
  }
}

// The block is placed by the offset where string space's large pages begin: its small-page part
// past the table's share, where string space goes on past that part.
TEST(CommitStepsTest, StringSpaceLargePagesBeginPastItsSmallPagePart) {
  constexpr std::int64_t kBlock = std::int64_t{17} << 30;
  EXPECT_EQ(sort::large_page_offset(kBlock, 0), kSmallPagePart);
  EXPECT_EQ(sort::large_page_offset(kBlock, 793213432), 793213432 + kSmallPagePart);
  EXPECT_EQ(sort::large_page_offset(kBlock, kBlock - kSmallPagePart - 1), kBlock - 1);
  // Nothing past the small-page part, or a table reaching past the block: no place asked for.
  EXPECT_EQ(sort::large_page_offset(kBlock, kBlock - kSmallPagePart), 0);
  EXPECT_EQ(sort::large_page_offset(kBlock, kBlock + 4), 0);
  EXPECT_EQ(sort::large_page_offset(1000, 0), 0);
  EXPECT_EQ(sort::large_page_offset(1000, -8), 0);
}

// A file copy puts its start, string space's start less the copy, on a large-page boundary,
// with less than a large page more than the file's bytes.
TEST(CommitStepsTest, AFileCopyStartsOnALargePage) {
  constexpr std::int64_t kLarge = 2 * kMiB;
  for (const std::int64_t bytes : {std::int64_t{1}, std::int64_t{4096}, kLarge - kSmallPagePart,
                                   kLarge, kLarge + 1, 510 * kMiB + 3 * 4096 + 7}) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes");
    const std::int64_t copy = sort::file_copy_bytes(bytes);
    EXPECT_GE(copy, bytes);
    EXPECT_LT(copy - bytes, kLarge);
    // String space's own start lies kSmallPagePart before a boundary, taken here as 0.
    EXPECT_EQ(0, ((-kSmallPagePart - copy) % kLarge + kLarge) % kLarge);
  }
  EXPECT_EQ(sort::file_copy_bytes(0), 0);
}

}  // namespace
