#include "sort/plan/resource_plan.h"

#include <algorithm>

#include "sort/plan/memory_budget.h"

namespace sort {

namespace {

// The usual size `usual` when the buffers' share is the whole kInputOutputBytes; in a smaller
// share, that part of it, and never less than `least`.
std::size_t scaled(std::size_t usual, std::int64_t share, std::size_t least) {
  if (share >= kInputOutputBytes) return usual;
  const std::int64_t part =
      static_cast<std::int64_t>(usual) * std::max<std::int64_t>(share, 0) / kInputOutputBytes;
  return std::max(least, static_cast<std::size_t>(part));
}

constexpr std::size_t kLeastBatchBytes = std::size_t{64} << 10;
constexpr std::size_t kLeastStretchLines = 16;

void plan_buffers(std::int64_t share, ResourcePlan& plan) {
  const InputTuning usual_input;
  InputTuning& input = plan.input;
  input.read.batch_bytes = scaled(usual_input.read.batch_bytes, share, kLeastBatchBytes);
  input.read.piece_bytes = scaled(usual_input.read.piece_bytes, share, kLeastBatchBytes);
  input.read.stream_batch_bytes =
      scaled(usual_input.read.stream_batch_bytes, share, kLeastBatchBytes);
  input.batch_bytes_per_thread =
      scaled(usual_input.batch_bytes_per_thread, share, kLeastBatchBytes);
  input.part_bytes = usual_input.part_bytes;
  input.staged_key_bytes = scaled(usual_input.staged_key_bytes, share, kLeastBatchBytes);

  const OutputLayout usual_output;
  OutputLayout& output = plan.output;
  output.stretch_lines = scaled(usual_output.stretch_lines, share, kLeastStretchLines);
  // A whole stretch of the longest texts with the longest line ends.
  output.buffer_bytes = output.stretch_lines * (kLongestGatheredText + 2);
}

// The sort's working memory that the memory left at the start holds beside the block and the
// buffers, of which the run writes no more than the budget and the buffers' share: memory
// already counted there needs no new look at the system. Only a small scratch is granted so,
// since other processes take memory while a run goes on, and only where no limit bounds what
// the process maps (the block's reservation, the buffers and the threads' stacks count there in
// full); a larger one, or one under such a limit, is weighed against the system's figures of
// the moment.
std::int64_t known_scratch(const MachineFacts& machine, std::int64_t budget,
                           std::int64_t buffer_bytes) {
  if (machine.address_space < kLargestBudget || machine.data < kLargestBudget) return 0;
  const std::int64_t beside_buffers = machine.memory - buffer_bytes;  // both are at least 0
  if (beside_buffers <= budget) return 0;
  return std::min(beside_buffers - budget, kKnownScratchBytes);
}

}  // namespace

int thread_setting(const char* text, int hardware_threads) {
  if (text != nullptr) {
    int value = 0;
    const char* digit = text;
    while (*digit >= '0' && *digit <= '9' && value <= kMostThreads) {
      value = value * 10 + (*digit++ - '0');
    }
    if (*digit == '\0' && digit != text && value >= 1 && value <= kMostThreads) return value;
  }
  return std::clamp(hardware_threads, 1, kMostThreads);
}

bool work_out_plan(const char* memory_text, const char* threads_text, const MachineFacts& machine,
                   ResourcePlan& plan) {
  std::int64_t budget = 0;
  if (memory_text != nullptr && !parse_memory_setting(memory_text, budget)) return false;
  // A block is reserved and then written: every kind of bound holds it.
  const std::int64_t left = std::min({machine.memory, machine.address_space, machine.data});
  if (memory_text == nullptr) budget = budget_for_memory(left);
  plan.budget = budget;
  plan.buffer_bytes = buffers_for_memory(left);
  plan_buffers(plan.buffer_bytes, plan);
  plan.input.file_copy = machine.address_space >= kLargestBudget && machine.data >= kLargestBudget;
  plan.sort = SortPlan{};
  plan.sort.scratch_known = known_scratch(machine, budget, plan.buffer_bytes);

  // The threads' stacks and allocation areas are address space, of which only the pages
  // written cost memory: they are weighed against what the address-space and data-size limits
  // leave beside the block, the buffers and the sort's working memory, never against the
  // memory that the block may fill.
  plan.thread_costs.stack_bytes = std::max<std::int64_t>(machine.stack_bytes, 0);
  plan.thread_costs.area_bytes = std::max<std::int64_t>(machine.area_bytes, 0);
  plan.thread_costs.kept_bytes = plan.buffer_bytes + sort_memory_for_budget(budget);
  const int wanted = thread_setting(threads_text, machine.hardware_threads);
  // What a figure leaves beside the block; a figure without a bound stays without one.
  const auto beside_block = [budget](std::int64_t figure) {
    return figure == INT64_MAX ? INT64_MAX : std::max<std::int64_t>(figure - budget, 0);
  };
  plan.threads =
      1 + workers_for_room(plan.thread_costs, wanted - 1, beside_block(machine.address_space),
                           beside_block(machine.data));
  return true;
}

InputTuning tuning_for_file(const InputTuning& usual, std::int64_t file_bytes) {
  InputTuning tuning = usual;
  if (file_bytes >= 0 && file_bytes < static_cast<std::int64_t>(kSmallFileBatchBytes)) {
    // A file that grows while it is read goes on in batches of this size.
    tuning.read.batch_bytes = std::min(tuning.read.batch_bytes, kSmallFileBatchBytes);
    tuning.read.stream_batch_bytes = std::min(tuning.read.stream_batch_bytes, kSmallFileBatchBytes);
  }
  return tuning;
}

}  // namespace sort
