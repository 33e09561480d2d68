#include "platform/claim.h"

#include <atomic>
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

namespace {

std::atomic<std::int64_t> claims{0};
std::atomic<std::int64_t> failing_claim{0};  // the claim number that fails; 0 for none
std::atomic<bool> failing_after{false};

// Counts one claim; false when a test made it fail.
bool claim_granted() {
  const std::int64_t number = claims.fetch_add(1, std::memory_order_relaxed) + 1;
  const std::int64_t failing = failing_claim.load(std::memory_order_relaxed);
  return failing == 0 || (number != failing &&
                          (number < failing || !failing_after.load(std::memory_order_relaxed)));
}

}  // namespace

void* claim_memory(std::size_t bytes) {
  if (!claim_granted()) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

namespace {

// A block smaller than a large page can hold none: it comes from the heap, zeroed as a
// reserved block is, which spares the small claims of a small input a mapping of their own.
bool heap_block(std::size_t bytes) {
  return bytes < kLargePageBytes;
}

}  // namespace

char* claim_block(std::size_t bytes) {
  if (!claim_granted()) return nullptr;
  if (heap_block(bytes)) return static_cast<char*>(std::calloc(bytes == 0 ? 1 : bytes, 1));
  char* block = reserve_block(bytes);
  // The caller writes the whole block: large pages fill it with the fewest faults.
  if (block != nullptr) prefer_large_pages(block, 0, bytes);
  return block;
}

void release_claimed_block(char* block, std::size_t bytes) {
  if (heap_block(bytes)) {
    std::free(block);
  } else {
    release_block(block, bytes);
  }
}

void release_memory(void* memory) {
  std::free(memory);
}

void fail_claim_at(std::int64_t n, bool all_after) {
  failing_after.store(all_after, std::memory_order_relaxed);
  failing_claim.store(n == 0 ? 0 : claims.load(std::memory_order_relaxed) + n,
                      std::memory_order_relaxed);
}

std::int64_t claims_made() {
  return claims.load(std::memory_order_relaxed);
}

}  // namespace platform
