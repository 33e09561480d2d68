// The settings of one zarix run, worked out once at start-up from ZARIX_MEMORY, ZARIX_THREADS
// and what the machine offers, then handed down as plain values: nothing else reads the
// environment.
#pragma once

#include <cstdint>

namespace sort {

constexpr int kMostThreads = 256;

struct RunSettings {
  std::int64_t budget = 0;  // bytes; the line store's block is this less 1024
  int threads = 1;          // threads for every phase of the run, 1 to kMostThreads
  // What the run's input and output buffers may take together: the budget leaves room for
  // this much beside the block (see memory_budget.h).
  std::int64_t buffer_bytes = 0;
};

// What the platform reports about the machine.
struct MachineFacts {
  std::int64_t room = 0;         // memory this process can still claim (bytes)
  int hardware_threads = 1;      // processors the process may run on; 0 when unknown
  std::int64_t stack_bytes = 0;  // address space reserved for each thread's stack
};

// The ZARIX_THREADS setting `text` when it is a number from 1 to kMostThreads, else (not set,
// or any other value) the machine's hardware threads, at least 1 and at most kMostThreads.
int thread_setting(const char* text, int hardware_threads);

// The settings from ZARIX_MEMORY `memory_text` and ZARIX_THREADS `threads_text` (null when not
// set). The threads are those of thread_setting, fewer when the room leaves no space for their
// stacks. A ZARIX_MEMORY setting is the budget as given; without it, the budget is what the
// room leaves beside the threads' stacks and the run's other needs (see memory_budget.h).
// Returns false when ZARIX_MEMORY is set but malformed or out of range.
bool work_out_settings(const char* memory_text, const char* threads_text,
                       const MachineFacts& machine, RunSettings& settings);

}  // namespace sort
