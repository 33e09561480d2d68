#include "sort/store/block/commit_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using sort::kCommitStep;
using sort::kSmallPagePart;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// Each step from a given state (0 <= usable < need <= limit): it covers the need and stays in
// the region; while the need lies within the small-page part it makes that part usable and no
// more, and past it the step ends on a whole step (or the region's end) less than a step past
// the need; and large pages are asked for by the step that first passes the small-page part,
// over all the rest of the region, and by no other.
TEST(CommitStepsTest, SmallPagesFirstThenLargeOnesOverTheRest) {
  static_assert(kSmallPagePart > 0 && kSmallPagePart < kCommitStep);
  constexpr std::int64_t kRegion = std::int64_t{17} << 30;
  const std::int64_t points[] = {0,
                                 1,
                                 1000,
                                 kSmallPagePart - 1,
                                 kSmallPagePart,
                                 kSmallPagePart + 1,
                                 kSmallPagePart + 5,
                                 kCommitStep - 1,
                                 kCommitStep,
                                 kCommitStep + 1,
                                 40 * kMiB,
                                 2 * kCommitStep,
                                 3 * kCommitStep,
                                 5 * kCommitStep,
                                 5 * kCommitStep + 12345,
                                 kRegion - 1,
                                 kRegion};
  int states = 0;
  for (const std::int64_t usable : points) {
    for (const std::int64_t need : points) {
      for (const std::int64_t limit : points) {
        if (usable < 0 || usable >= need || need > limit) continue;
        ++states;
        const std::string state =
            std::to_string(usable) + " to " + std::to_string(need) + " of " + std::to_string(limit);
        const sort::CommitStep step = sort::next_commit_step(usable, need, limit);
        EXPECT_GE(step.usable, need) << state;
        EXPECT_LE(step.usable, limit) << state;
        if (need <= kSmallPagePart) {
          EXPECT_EQ(step.usable, std::min(limit, kSmallPagePart)) << state;
        } else {
          EXPECT_TRUE(step.usable == limit || step.usable % kCommitStep == 0) << state;
          EXPECT_LT(step.usable - need, kCommitStep) << state;
        }
        const bool first_past = usable <= kSmallPagePart && step.usable > kSmallPagePart;
        EXPECT_EQ(step.large_bytes > 0, first_past) << state;
        if (first_past) {
          EXPECT_EQ(step.large_from, kSmallPagePart) << state;
          EXPECT_EQ(step.large_from + step.large_bytes, limit) << state;
        }
      }
    }
  }
  EXPECT_GT(states, 300);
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
