#include <gtest/gtest.h>

#include "platform/platform.h"

#ifdef __linux__
#include <sched.h>

namespace {

// A run pinned to one processor gets one thread: the count follows the affinity mask, not the
// machine's processors.
TEST(UsableProcessors, FollowTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof saved, &saved));
  const int all = CPU_COUNT(&saved);
  EXPECT_EQ(all, platform::usable_processors());

  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
  const int pinned = platform::usable_processors();
  ASSERT_EQ(0, sched_setaffinity(0, sizeof saved, &saved));
  EXPECT_EQ(1, pinned);
}

}  // namespace
#endif
