/*
 * Hands one job at a time to threads that sleep between jobs. The caller publishes the job under
 * the mutex, wakes the workers, then claims indexes from the same counter as they do. Calls must
 * not overlap, as they share one set of job fields.
 */
#include "sort/work_pool.h"

#include <system_error>

namespace sort {

WorkPool::WorkPool(int threads) {
  for (int started = 1; started < threads; ++started) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // the threads started so far do the work
    }
  }
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  start_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkPool::take_tasks() {
  for (;;) {
    // With 3 tasks and 4 threads the counter ends at 7: each thread draws one index past the end.
    std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
    if (index >= count_) return;
    call_(job_, index);
  }
}

void WorkPool::run_job(std::size_t count, void* job, void (*call)(void*, std::size_t)) {
  if (workers_.empty() || count <= 1) {
    for (std::size_t index = 0; index < count; ++index) call(job, index);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    call_ = call;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    // Counts workers, not tasks: even an idle one must check in, so none still reads these fields
    // when the next job overwrites them.
    pending_ = workers_.size();
    ++generation_;
  }
  start_.notify_all();
  take_tasks();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return pending_ == 0; });
}

void WorkPool::work() {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing generations lets a worker that was not yet waiting at the notify still find the
      // job.
      start_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
    }
    take_tasks();
    std::lock_guard<std::mutex> lock(mutex_);
    if (--pending_ == 0) done_.notify_one();
  }
}

}  // namespace sort
