// The pool's promise to its callers: every task of a job runs once before run() returns, and
// the tasks are claimed in increasing order, each by a thread that runs it to its end. So a
// task may wait for the one before it, as the passes of the comb shared among threads do,
// with more tasks than threads, with fewer, and with one thread.
#include "sort/store/pool/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Only a guard against a pool that leaves a waiting task's predecessor unclaimed.
constexpr auto kPatience = std::chrono::seconds(30);

// Tasks that each wait for the task before them. If the wait outlasts the patience, a watch
// lets every task go, so that the test ends and reports the hang.
class Chain {
 public:
  explicit Chain(std::size_t count)
      : count_(count),
        done_(new std::atomic<bool>[count + 1]()),
        runs_(new std::atomic<int>[count + 1]()) {}

  void run_task(std::size_t task) {
    runs_[task].fetch_add(1);
    if (task > 0) {
      while (!done_[task - 1].load(std::memory_order_acquire) &&
             !let_go_.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
      }
    }
    done_[task].store(true, std::memory_order_release);
  }

  // Runs the chain on `pool`; returns false when the tasks had to be let go.
  bool run_on(sort::WorkPool& pool) {
    bool over = false;
    std::mutex mutex;
    std::condition_variable ended;
    std::thread watch([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (!ended.wait_for(lock, kPatience, [&] { return over; })) let_go_.store(true);
    });
    pool.run(count_, [this](std::size_t task) { run_task(task); });
    {
      std::lock_guard<std::mutex> lock(mutex);
      over = true;
    }
    ended.notify_all();
    watch.join();
    return !let_go_.load();
  }

  int runs(std::size_t task) const { return runs_[task].load(); }

 private:
  std::size_t count_;
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::unique_ptr<std::atomic<int>[]> runs_;
  std::atomic<bool> let_go_{false};
};

TEST(WorkPoolTest, TaskMayWaitForTheOneBeforeIt) {
  for (int threads : {1, 2, 3, 8, 33}) {
    sort::WorkPool pool(threads);
    ASSERT_GE(pool.threads(), 1);
    ASSERT_LE(pool.threads(), threads);
    const std::size_t t = static_cast<std::size_t>(threads);
    // One pool runs job after job, as a run's phases use it: a worker that wakes late for one
    // job must not take a task of the next.
    for (int round = 0; round < 3; ++round) {
      for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, t - 1, t, t + 1,
                                2 * t + 1, 5 * t + 3, std::size_t{1000}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) +
                     " tasks, round " + std::to_string(round));
        Chain chain(count);
        ASSERT_TRUE(chain.run_on(pool)) << "a task waited for one that no thread had claimed";
        for (std::size_t task = 0; task < count; ++task) {
          ASSERT_EQ(1, chain.runs(task)) << "task " << task;
        }
      }
    }
  }
}

TEST(WorkPoolTest, OneThreadOrFewerRunsEveryTaskInTheCallerInOrder) {
  for (int threads : {1, 0, -4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads asked for");
    sort::WorkPool pool(threads);
    EXPECT_EQ(1, pool.threads());
    std::vector<std::size_t> order;
    bool elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    pool.run(50, [&](std::size_t task) {
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
      order.push_back(task);
    });
    EXPECT_FALSE(elsewhere);
    ASSERT_EQ(50u, order.size());
    for (std::size_t task = 0; task < order.size(); ++task) EXPECT_EQ(task, order[task]);
  }
}

}  // namespace
