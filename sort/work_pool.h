// A few worker threads for the sort: they run the numbered tasks of one job at a time, and the
// calling thread takes part. The sort is the only place that uses threads; the rest of zarix
// runs in one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace sort {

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

  // Runs task(0) to task(count - 1), each once, spread over the threads in no fixed order;
  // returns when all are done. Tasks must not depend on each other.
  template <typename Task>
  void run(std::size_t count, Task&& task) {
    run_job(count, &task, [](void* job, std::size_t index) { (*static_cast<Task*>(job))(index); });
  }

 private:
  void run_job(std::size_t count, void* job, void (*call)(void*, std::size_t));
  void take_tasks();
  void work();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  std::uint64_t generation_ = 0;  // counts jobs; a worker runs each generation once
  std::size_t pending_ = 0;       // workers still busy with the current job
  bool quit_ = false;

  void* job_ = nullptr;
  void (*call_)(void*, std::size_t) = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
};

}  // namespace sort
