// A hint to the processor that the memory at an address will be read soon, for loops that read
// scattered data in an order known in advance. It changes no result; where the compiler has no
// such hint it does nothing.
#pragma once

namespace common {

inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

}  // namespace common
