// How much memory this process may still claim, read from the files in which Linux describes
// the process and its control groups. The roots of both trees are parameters, so that tests
// can point the reader at a tree of their own; a running system passes "/proc" and
// "/sys/fs/cgroup". A file that is missing or unreadable sets no bound.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::int64_t kNoLimit = INT64_MAX;

// Each figure is the bytes left under one kind of bound, kNoLimit where that bound is not set
// or cannot be read, and never negative.
struct MemoryRoom {
  std::int64_t available = kNoLimit;      // the system's available memory (MemAvailable)
  std::int64_t address_space = kNoLimit;  // address-space limit less the address space in use
  std::int64_t data = kNoLimit;           // data-size limit less the data in use
  std::int64_t control_group = kNoLimit;  // tightest group: its limit less its usage
};

// Reads the four figures. `proc_root` holds meminfo and self/{limits,status,cgroup};
// `cgroup_root` is where the control-group trees are mounted: the unified tree itself (v2), or
// one directory per controller such as memory/ (v1). For each group from the process's own up
// to the root, the room is its memory limit less its usage, the group's inactive file cache
// counted as free; "max" and v1's huge no-limit value mean no limit.
MemoryRoom read_memory_room(const char* proc_root, const char* cgroup_root);

// The smallest of the four figures.
std::int64_t smallest_room(const MemoryRoom& room);

}  // namespace platform
