/*
 * Combines the two settings' texts with the machine's facts into one RunSettings; a bad memory
 * text fails the call, a bad thread text falls back to the hardware count.
 */
#include "sort/run/run_settings.h"

#include <algorithm>

#include "sort/run/memory_budget.h"

namespace sort {

int thread_setting(const char* text, int hardware_threads) {
  if (text != nullptr) {
    int value = 0;
    const char* digit = text;
    // Stopping once value passes kMostThreads prevents overflow: 2570 stops at 257, its 0 unread,
    // and is refused below.
    while (*digit >= '0' && *digit <= '9' && value <= kMostThreads) {
      value = value * 10 + (*digit++ - '0');
    }
    if (*digit == '\0' && digit != text && value >= 1 && value <= kMostThreads) return value;
  }
  return std::clamp(hardware_threads, 1, kMostThreads);
}

bool work_out_settings(const char* memory_text, const char* threads_text,
                       const MachineFacts& machine, RunSettings& settings) {
  std::int64_t budget = 0;
  if (memory_text != nullptr && !parse_memory_setting(memory_text, budget)) return false;
  const int threads = threads_for_room(thread_setting(threads_text, machine.hardware_threads),
                                       machine.room, machine.stack_bytes);
  // Needs the final thread count, since the workers' stacks are subtracted from the room.
  if (memory_text == nullptr) budget = budget_for_room(machine.room, threads, machine.stack_bytes);
  settings.budget = budget;
  settings.threads = threads;
  settings.buffer_bytes = buffers_for_room(machine.room);
  return true;
}

}  // namespace sort
