// When and how many threads the pool starts: none until a job first has more than one task, then
// as many as the room holds beside what it must keep; every job runs all its tasks whatever
// started.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "sort/store/pool/work_pool.h"

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

TEST(WorkPoolStartTest, WorkersThatTheRoomHolds) {
  const sort::ThreadCosts costs{8 * kMiB, 64 * kMiB, 100 * kMiB};
  struct Case {
    const char* what;
    sort::ThreadCosts costs;
    int wanted;
    std::int64_t address_space;
    std::int64_t data;
    int workers;
  } cases[] = {
      {"no limit", costs, 15, INT64_MAX, INT64_MAX, 15},
      {"costs unknown: all", {}, 255, 0, 0, 255},
      {"address space for two beside what is kept", costs, 15, 100 * kMiB + 2 * 72 * kMiB + 5,
       INT64_MAX, 2},
      {"the data limit counts the stacks alone", costs, 15, INT64_MAX, 100 * kMiB + 3 * 8 * kMiB,
       3},
      {"less than what is kept", costs, 15, 50 * kMiB, INT64_MAX, 0},
      {"none wanted", costs, 0, INT64_MAX, INT64_MAX, 0},
      {"fewer wanted than fit", costs, 2, INT64_MAX, 1000 * kMiB, 2},
      {"stacks alone", {8 * kMiB, 0, 0}, 300, 80 * kMiB, INT64_MAX, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.workers, sort::workers_for_room(c.costs, c.wanted, c.address_space, c.data));
  }
}

// Every task of every job runs once, with the threads that started.
void expect_every_task_runs(sort::WorkPool& pool, std::size_t tasks) {
  std::vector<std::atomic<int>> runs(tasks);
  pool.run(tasks, [&](std::size_t task) { runs[task].fetch_add(1); });
  for (std::size_t task = 0; task < tasks; ++task) EXPECT_EQ(1, runs[task].load()) << task;
}

TEST(WorkPoolStartTest, EveryTaskRunsBeforeAndAfterTheStart) {
  sort::WorkPool pool(4);
  expect_every_task_runs(pool, 1);
  expect_every_task_runs(pool, 0);
  expect_every_task_runs(pool, 100);
  expect_every_task_runs(pool, 3);
  EXPECT_EQ(4, pool.threads());
}

// A pool whose threads the room cannot hold runs every job in the calling thread, and still
// tells the planned count, so that a phase's shape stays the same from job to job.
TEST(WorkPoolStartTest, NoRoomRunsEveryJobInTheCaller) {
  sort::WorkPool pool(16, {8 * kMiB, 64 * kMiB, INT64_MAX});
  EXPECT_EQ(16, pool.threads());
  std::vector<std::thread::id> ran_on(50);
  pool.run(ran_on.size(), [&](std::size_t task) { ran_on[task] = std::this_thread::get_id(); });
  for (const std::thread::id& id : ran_on) EXPECT_EQ(std::this_thread::get_id(), id);
  EXPECT_EQ(16, pool.threads());
  expect_every_task_runs(pool, 50);
}

TEST(WorkPoolStartTest, ThreadCountsAreKeptInRange) {
  EXPECT_EQ(1, sort::WorkPool(0).threads());
  EXPECT_EQ(1, sort::WorkPool(-3).threads());
  EXPECT_EQ(sort::kMostThreads, sort::WorkPool(1000).threads());
  sort::WorkPool most(sort::kMostThreads);
  expect_every_task_runs(most, 1000);
  EXPECT_EQ(sort::kMostThreads, most.threads());
}

}  // namespace
