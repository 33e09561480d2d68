#include "platform/input_map.h"

namespace platform {

// Standard input is always read here: a map of a file would keep it from being written or
// removed while the run lasts.

std::size_t map_granularity() {
  return 0;
}

bool map_input(const TextInput&, std::int64_t, std::size_t, char*) {
  return false;
}

bool same_file(const TextInput&, const TextOutput&) {
  return false;
}

void watch_mapped_input(const char*, std::size_t) {}

int stop_watching_mapped_input() {
  return 0;
}

}  // namespace platform
