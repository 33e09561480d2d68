// Threads that allocate after share_allocation_area take their memory from the one area the
// process has: none reserves an area, and its address space, of its own.
#include <gtest/gtest.h>

#include "platform/platform.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The allocation areas the C library has made so far, as it describes them.
int allocation_areas() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* stream = ::open_memstream(&text, &size);
  if (stream == nullptr) return -1;
  ::malloc_info(0, stream);
  std::fclose(stream);
  int areas = 0;
  for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++areas;
  std::free(text);
  return areas;
}

// The areas there are once each of `threads` threads has allocated, all of them holding their
// memory at the same time; in a child process when `shared`, after share_allocation_area. The
// child's exit status: the count, or 100 where the areas cannot be shared, or 101 where
// allocation_area_bytes still counts an area for each thread.
int areas_in_child(int threads, bool shared) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (shared && !platform::share_allocation_area()) ::_exit(100);
    if (shared && platform::allocation_area_bytes() != 0) ::_exit(101);
    std::atomic<int> holding{0};
    std::vector<std::thread> started;
    for (int k = 0; k < threads; ++k) {
      started.emplace_back([&] {
        void* memory = std::malloc(1000);
        ++holding;
        while (holding.load() < threads) std::this_thread::yield();
        std::free(memory);
      });
    }
    for (std::thread& thread : started) thread.join();
    ::_exit(allocation_areas());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(AllocationArea, ThreadsStartedAfterwardsShareTheOneArea) {
  if (allocation_areas() != 1) GTEST_SKIP() << "earlier threads of this process made areas";
  // Without the setting each thread that allocates makes an area of its own; where none does
  // (a sanitizer's allocator serves them all) there is nothing to share.
  const int apart = areas_in_child(4, false);
  if (apart == 1) GTEST_SKIP() << "threads make no areas of their own here";
  ASSERT_GT(apart, 1);
  const int shared = areas_in_child(4, true);
  if (shared == 100) GTEST_SKIP() << "the C library here cannot share its area";
  EXPECT_EQ(1, shared);
}

}  // namespace
#endif
