/*
 * Reads a budget setting, or derives the budget from the memory left once a capped eighth is set
 * aside for buffers, and estimates the sort memory that a budget implies.
 */
#include "sort/plan/memory_budget.h"

#include <algorithm>

#include "sort/store/order/key_rank.h"

namespace sort {

namespace {

// With the usual split (60 + 25) a line takes two table entries of the 85 bytes' share each.
constexpr std::int64_t kBlockBytesPerLine = 2 * 85;
constexpr std::int64_t kSortBytesPerLine = kRankItemsPerLine * sizeof(RankItem);

}  // namespace

bool parse_memory_setting(const char* text, std::int64_t& budget) {
  if (*text == '\0') return false;
  std::int64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    const int digit = *p - '0';
    // Tested before multiplying, so that value cannot overflow: with a limit of 2147483647, a
    // value of 214748364 accepts the digit 7 but not 8.
    if (value > (kLargestBudget - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value < kSmallestBudget) return false;
  budget = value;
  return true;
}

std::int64_t buffers_for_memory(std::int64_t left) {
  return std::min(kInputOutputBytes, std::max<std::int64_t>(left, 0) / 8);
}

std::int64_t budget_for_memory(std::int64_t left) {
  left = std::max<std::int64_t>(left, 0);
  const std::int64_t rest = left - buffers_for_memory(left);
  // Dividing before multiplying keeps the product within 64 bits even when left is INT64_MAX.
  return std::clamp(rest / 4 * 3, kSmallestBudget, kLargestBudget);
}

std::int64_t sort_memory_for_budget(std::int64_t budget) {
  return std::max<std::int64_t>(budget, 0) / kBlockBytesPerLine * kSortBytesPerLine;
}

}  // namespace sort
