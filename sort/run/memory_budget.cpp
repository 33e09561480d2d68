/*
 * Splits the memory a process has left between thread stacks, stream buffers and the sort's
 * budget, or takes that budget from a decimal text.
 */
#include "sort/run/memory_budget.h"

#include <algorithm>

namespace sort {

bool parse_memory_setting(const char* text, std::int64_t& budget) {
  if (*text == '\0') return false;
  std::int64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    const int digit = *p - '0';
    // Tested before multiplying, so value never passes kLargestBudget and the next line cannot
    // overflow.
    if (value > (kLargestBudget - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value < kSmallestBudget) return false;
  budget = value;
  return true;
}

int threads_for_room(int threads, std::int64_t room, std::int64_t stack_bytes) {
  if (threads <= 1) return 1;
  if (stack_bytes <= 0) return threads;
  // Extra threads may reserve an eighth of the room: 64 MiB with 1 MiB stacks allows 8, so 9
  // threads at most.
  const std::int64_t workers = std::max<std::int64_t>(room, 0) / 8 / stack_bytes;
  return static_cast<int>(std::min<std::int64_t>(threads, 1 + workers));
}

std::int64_t buffers_for_room(std::int64_t room) {
  return std::min(kInputOutputBytes, std::max<std::int64_t>(room, 0) / 8);
}

std::int64_t budget_for_room(std::int64_t room, int threads, std::int64_t stack_bytes) {
  room = std::max<std::int64_t>(room, 0);
  const std::int64_t workers = std::max(threads, 1) - 1;
  // Dividing first keeps the product within room.
  const std::int64_t stacks =
      stack_bytes > 0 && workers > 0 ? std::min(room / workers, stack_bytes) * workers : 0;
  const std::int64_t buffers = buffers_for_room(room);
  const std::int64_t rest = std::max<std::int64_t>(room - stacks - buffers, 0);
  // With nothing left, the result is still kSmallestBudget.
  return std::clamp(rest / 4 * 3, kSmallestBudget, kLargestBudget);
}

}  // namespace sort
