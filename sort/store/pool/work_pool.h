// A few worker threads: they run the numbered tasks of one job at a time, and the calling thread
// takes part. A run makes one pool and hands it to each phase that shares its work out: the
// input (reading, finding and storing the lines with their keys) and the sort.
//
// The workers start when a job first has more than one task, so that a run that never shares
// its work starts none; then as many start as the address space and data the process has left
// hold their stacks and allocation areas beside its other needs (ThreadCosts), and as the
// system grants.
// However many start, every job runs all its tasks.
//
// A job is over when all its tasks are done, not when every worker has looked in: a worker
// that wakes late finds no task left, since it can only claim tasks under the number of the
// job it was woken for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace sort {

// Items [begin, end) of one of `slices` near-equal slices of `count` items, a job's task each.
// The products are formed in 64 bits, so that they cannot wrap where size_t has 32.
struct Span {
  std::size_t begin;
  std::size_t end;
};

inline Span slice_of(std::size_t count, std::size_t slices, std::size_t slice) {
  const std::uint64_t items = count;
  return {static_cast<std::size_t>(items * slice / slices),
          static_cast<std::size_t>(items * (slice + 1) / slices)};
}

// The most threads a pool runs, the caller included.
constexpr int kMostThreads = 256;

// What each thread beyond the caller costs, and what must be left beside them.
struct ThreadCosts {
  // What each further thread maps: its stack (address space, counted by a data-size limit as
  // well) and the allocation area its first allocation may reserve (address space alone).
  // Both 0: threads are started without looking at what is left.
  std::int64_t stack_bytes = 0;
  std::int64_t area_bytes = 0;
  // What must be left beside the threads when they start, for the run's buffers and the sort's
  // working memory.
  std::int64_t kept_bytes = 0;
};

// The further threads, of `wanted`, that `address_space` and `data` bytes of room hold beside
// costs.kept_bytes: each takes stack and area of the first, its stack of the second.
int workers_for_room(const ThreadCosts& costs, int wanted, std::int64_t address_space,
                     std::int64_t data);

class WorkPool {
 public:
  // Up to `threads` - 1 workers (1 or less runs every job in the calling thread), started when
  // first needed, as far as what is then left holds them at `costs`.
  explicit WorkPool(int threads, const ThreadCosts& costs = {});
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // The threads a job is shared among, the caller included: those planned. It never changes,
  // so that a phase that shapes its work by it sees one count from its start to its end;
  // fewer may have started (too little was left, or the system refused the rest), which
  // changes how fast a job runs, never what it does.
  int threads() const { return planned_; }

  // Runs task(0) to task(count - 1), each once, spread over the threads; returns when all are
  // done. Tasks are claimed in increasing order, each by a thread that runs it to its end, so a
  // task may wait for one of a lower number (which has a thread), never for a higher one.
  template <typename Task>
  void run(std::size_t count, Task&& task) {
    run_job(count, &task, [](void* job, std::size_t index) { (*static_cast<Task*>(job))(index); });
  }

 private:
  struct Job {
    void* task = nullptr;
    void (*call)(void*, std::size_t) = nullptr;
    std::uint32_t count = 0;
    std::uint32_t number = 0;
  };

  void run_job(std::size_t count, void* task, void (*call)(void*, std::size_t));
  void start_workers();
  void take_tasks(const Job& job);
  void work();

  std::thread* workers_ = nullptr;  // in claimed memory, places for planned_ - 1
  int workers_started_ = 0;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  Job job_;
  bool quit_ = false;
  // The job's number in the high half, the next task to claim in the low half.
  std::atomic<std::uint64_t> ticket_{0};
  std::atomic<std::uint32_t> finished_{0};  // tasks of the current job done
  int planned_ = 1;
  ThreadCosts costs_;
};

}  // namespace sort
