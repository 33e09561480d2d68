/*
 * Runs the numbered tasks of one job at a time on the calling thread and on workers started at the
 * first job with more than one task. run_job publishes a job under the mutex, wakes the workers,
 * claims tasks beside them in take_tasks and then waits until the count of finished tasks reaches
 * the job's count. Job and ticket are shared by all threads, so one run must return before the
 * next begins.
 */
#include "sort/store/pool/work_pool.h"

#include <algorithm>
#include <exception>
#include <new>

#include "platform/claim.h"
#include "platform/platform.h"

namespace sort {

int workers_for_room(const ThreadCosts& costs, int wanted, std::int64_t address_space,
                     std::int64_t data) {
  wanted = std::max(wanted, 0);
  const std::int64_t each =
      std::max<std::int64_t>(costs.stack_bytes, 0) + std::max<std::int64_t>(costs.area_bytes, 0);
  if (each <= 0) return wanted;
  const std::int64_t address_left = std::max<std::int64_t>(address_space - costs.kept_bytes, 0);
  std::int64_t fit = address_left / each;
  // Without a stack cost the data limit bounds nothing, and the division would be by zero.
  if (costs.stack_bytes > 0) {
    const std::int64_t data_left = std::max<std::int64_t>(data - costs.kept_bytes, 0);
    fit = std::min(fit, data_left / costs.stack_bytes);
  }
  // The smaller value is taken in 64 bits, since a fit without limits may exceed an int.
  return static_cast<int>(std::min<std::int64_t>(wanted, fit));
}

WorkPool::WorkPool(int threads, const ThreadCosts& costs)
    : planned_(std::clamp(threads, 1, kMostThreads)), costs_(costs) {}

void WorkPool::start_workers() {
  // Set before anything can fail, so a start that falls short is not tried again by later jobs.
  started_ = true;
  int wanted = planned_ - 1;
  if (wanted > 0 && costs_.stack_bytes + costs_.area_bytes > 0) {
    const platform::MemoryLeft left = platform::memory_left(INT64_MAX);
    wanted = workers_for_room(costs_, wanted, left.address_space, left.data);
  }
  if (wanted <= 0) return;
  workers_ = static_cast<std::thread*>(
      platform::claim_memory(static_cast<std::size_t>(wanted) * sizeof(std::thread)));
  if (workers_ == nullptr) return;  // no room for the list: the caller does the work alone
  for (int worker = 0; worker < wanted; ++worker) {
    try {
      new (workers_ + worker) std::thread([this] { work(); });
    } catch (const std::exception&) {
      break;  // no thread or no room for one: the threads started so far do the work
    }
    // Counted only once constructed: the destructor joins and destroys just these places.
    ++workers_started_;
  }
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  start_.notify_all();
  for (int worker = 0; worker < workers_started_; ++worker) {
    workers_[worker].join();
    workers_[worker].~thread();
  }
  platform::release_memory(workers_);
}

void WorkPool::take_tasks(const Job& job) {
  std::uint64_t ticket = ticket_.load(std::memory_order_relaxed);
  for (;;) {
    // A worker woken for job 5 that finds 6 here leaves without calling its copied task, which may
    // be gone since that run returned.
    if (static_cast<std::uint32_t>(ticket >> 32) != job.number) return;  // a later job
    const std::uint32_t index = static_cast<std::uint32_t>(ticket);
    if (index >= job.count) return;
    if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
      continue;  // ticket now holds the current value
    }
    job.call(job.task, index);
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == job.count) {
      // Taking the mutex keeps this notice from falling between the caller's check of finished_
      // and its sleep.
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_all();
    }
    ticket = ticket_.load(std::memory_order_relaxed);
  }
}

void WorkPool::run_job(std::size_t count, void* task, void (*call)(void*, std::size_t)) {
  if (!started_ && count > 1 && planned_ > 1) start_workers();
  if (workers_started_ == 0 || count <= 1) {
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
    // Reset before the ticket's release store, so no task of the new job can be counted first and
    // then wiped out.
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
      // Jobs count from 1, so a worker that first gets here after the publishing still sees a new
      // number.
      start_.wait(lock, [&] { return quit_ || job_.number != seen; });
      if (quit_) return;
      job = job_;
      seen = job.number;
    }
    take_tasks(job);
  }
}

}  // namespace sort
