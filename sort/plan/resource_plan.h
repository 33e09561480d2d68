// The resource plan of one zarix run, worked out once at start-up from ZARIX_MEMORY,
// ZARIX_THREADS and what the machine offers, then handed down as plain values: nothing else
// reads the environment. It is the run's whole use of memory and threads: the budget of the
// block, the threads, and the size of every buffer the phases take beside the block, derived in
// one place (work_out_plan) from the budget rule of memory_budget.h; and whether ZARIX_DEBUG
// asks to see the keys.
#pragma once

#include <cstdint>

#include "sort/plan/input_tuning.h"
#include "sort/store/order/sort_plan.h"
#include "sort/store/output/line_writer.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

struct ResourcePlan {
  std::int64_t budget = 0;  // bytes; the line store's block is this less 1024
  int threads = 1;          // the most threads of every phase of the run, 1 to kMostThreads
  // What the pool weighs when it starts the threads beyond the first (all 0: it starts them
  // without looking at what the process has left).
  ThreadCosts thread_costs;
  // What the run's input and output buffers may take together: the budget leaves this much
  // beside the block (see memory_budget.h).
  std::int64_t buffer_bytes = 0;
  InputTuning input;    // the input phase's batches, pieces and parts
  OutputLayout output;  // the output's buffers
  SortPlan sort;        // the sort's thresholds for sharing its work
  // ZARIX_DEBUG=keys: each line written is followed by the key it was sorted by (write_keys.h).
  bool show_keys = false;
};

// What the platform reports about the machine.
struct MachineFacts {
  // What this process has left (platform::MemoryLeft): memory that can be backed, and what its
  // address-space and data-size limits leave.
  std::int64_t memory = 0;
  std::int64_t address_space = 0;
  std::int64_t data = 0;
  int hardware_threads = 1;      // processors the process may run on; 0 when unknown
  std::int64_t stack_bytes = 0;  // address space reserved for each thread's stack
  std::int64_t area_bytes = 0;   // address space a thread's own allocation area may reserve
};

// The ZARIX_THREADS setting `text` when it is a number from 1 to kMostThreads, else (not set,
// or any other value) the machine's hardware threads, at least 1 and at most kMostThreads.
int thread_setting(const char* text, int hardware_threads);

// The plan from ZARIX_MEMORY `memory_text` and ZARIX_THREADS `threads_text` (null when not
// set). A ZARIX_MEMORY setting is the budget as given; without it, the budget is what the
// memory left leaves beside the buffers (see memory_budget.h), whatever the threads. The
// threads are those of thread_setting, fewer when the address space and data size left beside
// the block, the buffers and the sort's working memory do not hold their stacks and allocation
// areas. The buffers are the usual sizes, smaller where the buffers' share of the memory left
// is smaller. Returns false, `plan` unchanged, when ZARIX_MEMORY is set but malformed or out of
// range.
bool work_out_plan(const char* memory_text, const char* threads_text, const MachineFacts& machine,
                   ResourcePlan& plan);

// The input phase's tuning for an input of which `file_bytes` are left in a regular file (-1
// for any other input): a file shorter than one small batch (kSmallFileBatchBytes) is read in
// such a batch, whose buffer the heap gives, instead of the usual large one, which is a mapping
// of its own; every other input takes `usual`.
constexpr std::size_t kSmallFileBatchBytes = std::size_t{64} << 10;
InputTuning tuning_for_file(const InputTuning& usual, std::int64_t file_bytes);

}  // namespace sort
