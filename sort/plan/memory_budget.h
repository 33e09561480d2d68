// The memory budget of zarix: the number of bytes from which the line store takes its block.
//
// Without a ZARIX_MEMORY setting the budget comes from the memory that the platform reports as
// left to the process (the available memory, bounded by the process's limits), which the whole
// run shares:
//   - the input and output buffers: kInputOutputBytes, at most an eighth of what is left;
//   - of what remains, three quarters are the budget; the last quarter is kept back for the
//     sort's working memory (about 32 bytes a line) and the program's own needs.
// The thread count plays no part, so whether an input fits never depends on it: the threads
// beyond the first start only as far as what is left beside the block holds their stacks and
// allocation areas (see work_out_plan in resource_plan.h).
#pragma once

#include <cstdint>

namespace sort {

// On a 64-bit build any count of bytes is accepted; a 32-bit build keeps to its address space.
constexpr std::int64_t kLargestBudget = sizeof(void*) >= 8 ? INT64_MAX : INT32_MAX;
constexpr std::int64_t kSmallestBudget = 1025;  // leaves a block of at least one byte

// The largest working memory of the sort that the memory left at the start answers for, without
// a new look at the system's figures (see resource_plan.cpp): a few hundred thousand lines'
// worth.
constexpr std::int64_t kKnownScratchBytes = std::int64_t{8} << 20;

// What the input and output buffers of the run hold at most.
constexpr std::int64_t kInputOutputBytes = std::int64_t{64} << 20;

// Reads the ZARIX_MEMORY setting `text`: decimal bytes from kSmallestBudget to kLargestBudget.
// Returns false when it is malformed or out of range.
bool parse_memory_setting(const char* text, std::int64_t& budget);

// The bytes that the input and output buffers may take of `left` bytes of memory:
// kInputOutputBytes, at most an eighth of it.
std::int64_t buffers_for_memory(std::int64_t left);

// The budget that `left` bytes of memory leave beside the buffers; from kSmallestBudget to
// kLargestBudget.
std::int64_t budget_for_memory(std::int64_t left);

// What the sort's working memory takes for a block of `budget` bytes filled with the most
// lines the usual split holds (one line for every 170 bytes): the memory kept for it when the
// threads start.
std::int64_t sort_memory_for_budget(std::int64_t budget);

}  // namespace sort
