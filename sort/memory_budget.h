// The memory budget of zarix: the number of bytes from which the line store takes its block.
#pragma once

#include <cstdint>

namespace sort {

constexpr std::int64_t kLargestBudget = 2147483647;  // every offset and count stays 32-bit
constexpr std::int64_t kSmallestBudget = 1025;       // leaves a block of at least one byte

// The budget from the ZARIX_MEMORY setting `text` (decimal bytes) when it is set (non-null),
// otherwise the memory the system reports as available, capped at kLargestBudget. Returns
// false when the setting is malformed or outside kSmallestBudget to kLargestBudget.
bool memory_budget(const char* text, std::int64_t& budget);

}  // namespace sort
