/*
 * Checks the claiming of memory, as raw blocks and as a growing array, with refusals set up by
 * fail_claim_at, whose count starts at that call. A lasting refusal holds until fail_claim_at(0)
 * ends it.
 */
#include "platform/claim.h"

#include <gtest/gtest.h>

namespace {

TEST(ClaimTest, ArrayGrowsKeepingItsValuesAndSurvivesARefusedGrowth) {
  platform::ClaimedArray<int> values;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(values.push_back(i));
  ASSERT_EQ(values.size(), 100u);

  // The next growth is refused: the array keeps what it held and can be used on.
  ASSERT_TRUE(values.resize(128));
  platform::fail_claim_at(1);
  EXPECT_FALSE(values.reserve(1000));
  platform::fail_claim_at(0);
  ASSERT_EQ(values.size(), 128u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(values[static_cast<std::size_t>(i)], i);
  // resize raised the size from 100 to 128, and the elements it added read as zero, also after the
  // refused growth.
  EXPECT_EQ(values[127], 0);
  EXPECT_TRUE(values.reserve(1000));
  EXPECT_EQ(values[99], 99);
}

TEST(ClaimTest, TheNthClaimFailsAndOptionallyEveryOneAfterIt) {
  platform::fail_claim_at(2);
  void* first = platform::claim_memory(16);
  void* second = platform::claim_memory(16);
  void* third = platform::claim_memory(16);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  platform::release_memory(first);
  platform::release_memory(third);

  platform::fail_claim_at(1, true);
  EXPECT_EQ(platform::claim_memory(1), nullptr);
  EXPECT_EQ(platform::claim_memory(1), nullptr);
  platform::fail_claim_at(0);
  void* again = platform::claim_memory(1);
  EXPECT_NE(again, nullptr);
  platform::release_memory(again);
}

TEST(ClaimTest, AClaimTooLargeForTheSystemIsRefusedWithoutThrowing) {
  platform::ClaimedArray<std::uint64_t> values;
  // SIZE_MAX / 4 elements of 8 bytes come to about twice SIZE_MAX, a size in bytes that
  // std::size_t cannot hold.
  EXPECT_FALSE(values.reserve(SIZE_MAX / 4));
  EXPECT_TRUE(values.empty());
}

}  // namespace
