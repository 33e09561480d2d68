// A few worker threads: they run the numbered tasks of one job at a time, and the calling thread
// takes part. A run makes one pool and hands it to each phase that shares its work out: the
// input (reading, finding and storing the lines with their keys) and the sort.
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
#include <vector>

namespace sort {

// Items [begin, end) of one of `parts` near-equal parts of `count` items. The products are
// formed in 64 bits, so that they cannot wrap where size_t has 32.
struct Span {
  std::size_t begin;
  std::size_t end;
};

inline Span part_of(std::size_t count, std::size_t parts, std::size_t part) {
  const std::uint64_t items = count;
  return {static_cast<std::size_t>(items * part / parts),
          static_cast<std::size_t>(items * (part + 1) / parts)};
}

class WorkPool {
 public:
  // Starts `threads` - 1 workers (fewer when the system refuses to start more); 1 or less runs
  // every job in the calling thread.
  explicit WorkPool(int threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // The threads that take part in a job, the caller included.
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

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
  void take_tasks(const Job& job);
  void work();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  Job job_;
  bool quit_ = false;
  // The job's number in the high half, the next task to claim in the low half.
  std::atomic<std::uint64_t> ticket_{0};
  std::atomic<std::uint32_t> finished_{0};  // tasks of the current job done
};

}  // namespace sort
