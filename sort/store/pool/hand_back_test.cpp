#include "sort/store/pool/hand_back.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// The threads hand back the whole pages of the stretch, which then read as zero where the
// system takes them back; bytes outside it, and in the pages it only partly covers, stay. A
// small stretch, or a pool without threads, is left to the release.
TEST(HandBackTest, WholePagesOfTheStretchGoAndEveryOtherByteStays) {
  const std::size_t bytes = sort::kSharedHandBackBytes + (std::size_t{16} << 20);
  char* block = platform::reserve_block(bytes);
  ASSERT_NE(nullptr, block);
  const std::size_t from = 3000;
  const std::size_t size = sort::kSharedHandBackBytes + (std::size_t{5} << 20) + 123;
  const std::size_t end = from + size;
  for (const int threads : {1, 4}) {
    for (const std::size_t given : {size, sort::kSharedHandBackBytes - 1}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(given) + " bytes");
      std::memset(block, 'a', bytes);
      sort::WorkPool pool(threads);
      sort::hand_back_pages(pool, block, from, given);
      const bool handed_back = threads > 1 && given == size;
      constexpr std::size_t kPage = 4096;  // whole pages of any size start and end past these
      EXPECT_TRUE(std::all_of(block, block + from, [](char c) { return c == 'a'; }));
      EXPECT_TRUE(std::all_of(block + end, block + bytes, [](char c) { return c == 'a'; }));
#ifdef __linux__
      const char inner = handed_back ? '\0' : 'a';
      EXPECT_TRUE(std::all_of(block + 2 * kPage, block + (end / kPage - 1) * kPage,
                              [&](char c) { return c == inner; }));
#else
      (void)handed_back;
      (void)kPage;
#endif
    }
  }
  platform::release_block(block, bytes);
}

}  // namespace
