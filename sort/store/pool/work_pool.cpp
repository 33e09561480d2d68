#include "sort/store/pool/work_pool.h"

#include <exception>

namespace sort {

WorkPool::WorkPool(int threads) {
  for (int started = 1; started < threads; ++started) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::exception&) {
      break;  // no thread or no room for one: the threads started so far do the work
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

void WorkPool::take_tasks(const Job& job) {
  std::uint64_t ticket = ticket_.load(std::memory_order_relaxed);
  for (;;) {
    if (static_cast<std::uint32_t>(ticket >> 32) != job.number) return;  // a later job
    const std::uint32_t index = static_cast<std::uint32_t>(ticket);
    if (index >= job.count) return;
    if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
      continue;  // ticket now holds the current value
    }
    job.call(job.task, index);
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == job.count) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_all();
    }
    ticket = ticket_.load(std::memory_order_relaxed);
  }
}

void WorkPool::run_job(std::size_t count, void* task, void (*call)(void*, std::size_t)) {
  if (workers_.empty() || count <= 1) {
    for (std::size_t index = 0; index < count; ++index) call(task, index);
    return;
  }
  Job job;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job.task = task;
    job.call = call;
    job.count = static_cast<std::uint32_t>(count);
    job.number = job_.number + 1;
    job_ = job;
    finished_.store(0, std::memory_order_relaxed);
    ticket_.store(std::uint64_t{job.number} << 32, std::memory_order_release);
  }
  start_.notify_all();
  take_tasks(job);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return finished_.load(std::memory_order_acquire) == job.count; });
}

void WorkPool::work() {
  std::uint32_t seen = 0;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return quit_ || job_.number != seen; });
      if (quit_) return;
      job = job_;
      seen = job.number;
    }
    take_tasks(job);
  }
}

}  // namespace sort
