#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/claim.h"
#include "platform/platform.h"

namespace {

// A growing block is placed so that the byte asked for, rounded up to a whole page, starts a
// large page; the block is usable from its first byte to its last, and released whole.
TEST(ReserveBlockTest, GrowingBlockPlacesTheAskedOffsetOnALargePageBoundary) {
#if defined(__linux__)
  constexpr std::size_t kSize = std::size_t{64} << 20;
  for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{4096},
                                   std::size_t{65536 + 12}, std::size_t{3} << 20, kSize - 1}) {
    char* block = platform::reserve_growing_block(kSize, offset);
    ASSERT_NE(block, nullptr) << offset;
    ASSERT_TRUE(platform::commit_block(block, 0, kSize));
    const auto rounded = (reinterpret_cast<std::uintptr_t>(block) + offset + 4095) / 4096 * 4096;
    EXPECT_EQ(rounded % platform::kLargePageBytes, 0u) << offset;
    platform::prefer_large_pages(block, offset, kSize - offset);
    block[offset] = 2;
    block[0] = 1;
    block[kSize - 1] = 3;
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[kSize - 1], 3);
    platform::release_block(block, kSize);
  }
#else
  GTEST_SKIP() << "where large pages are offered differs by system";
#endif
}

// A claimed block comes zeroed, whether it is small enough for the heap or reserved whole.
TEST(ReserveBlockTest, ClaimedBlocksComeZeroed) {
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{216}, platform::kLargePageBytes - 1,
                                  platform::kLargePageBytes, std::size_t{5} << 20}) {
    char* block = platform::claim_block(bytes);
    ASSERT_NE(block, nullptr) << bytes;
    bool zero = true;
    for (std::size_t i = 0; i < bytes; i += 4093) zero = zero && block[i] == 0;
    if (bytes > 0) zero = zero && block[bytes - 1] == 0;
    EXPECT_TRUE(zero) << bytes;
    if (bytes > 0) std::memset(block, 0x5A, bytes);
    platform::release_claimed_block(block, bytes);
  }
}

}  // namespace
