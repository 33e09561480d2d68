/*
 * Takes the budget from available memory or from a decimal setting, writing `budget` only on
 * success.
 */
#include "sort/memory_budget.h"

#include "platform/platform.h"

namespace sort {

bool memory_budget(const char* text, std::int64_t& budget) {
  if (text == nullptr) {
    budget = platform::available_memory(kLargestBudget);
    return true;
  }
  if (*text == '\0') return false;
  std::int64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // Checked after each digit, so `value` never exceeds 21474836479.
    if (value > kLargestBudget) return false;
  }
  if (value < kSmallestBudget) return false;
  budget = value;
  return true;
}

}  // namespace sort
