// How much memory this process may still claim, read from the files in which Linux describes
// the process and its control groups, and from the process's own limits, which the caller
// reads from the system and passes in as figures. The roots of both trees are parameters, so
// that tests can point the reader at a tree of their own; a running system passes "/proc" and
// "/sys/fs/cgroup". A file that is missing or unreadable sets no bound.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::int64_t kNoLimit = INT64_MAX;

// The process's soft limits in bytes, kNoLimit for none.
struct ProcessLimits {
  std::int64_t address_space = kNoLimit;  // all that the process maps
  std::int64_t data = kNoLimit;           // its private writable mappings and heap
};

// Each figure is the bytes left under one kind of bound, kNoLimit where that bound is not set
// or cannot be read, and never negative.
//
// Two kinds of bound: `available`, `control_group` and `commit` count memory (pages written,
// or under strict overcommit every private writable mapping); `address_space` and `data` count
// what the process maps, written or not, so a thread's stack or a reserved block counts there
// in full, where it costs memory only as far as it is written.
struct MemoryLimits {
  std::int64_t available = kNoLimit;      // the system's available memory (MemAvailable)
  std::int64_t address_space = kNoLimit;  // address-space limit less the address space in use
  std::int64_t data = kNoLimit;           // data-size limit less the data in use
  std::int64_t control_group = kNoLimit;  // tightest group: its limit less its usage
  // Under strict overcommit (vm/overcommit_memory 2) the commit limit less what is committed;
  // otherwise the system grants reservations beyond it, and this sets no bound.
  std::int64_t commit = kNoLimit;
};

// Reads the five figures. `proc_root` holds meminfo, sys/vm/overcommit_memory and
// self/{status,cgroup}; `limits` are the process's own limits, of which the address space and
// data in use (self/status) are taken;
// `cgroup_root` is where the control-group trees are mounted: the unified tree itself (v2), or
// one directory per controller such as memory/ (v1). For each group from the process's own up
// to the root, what is left is its memory limit less its usage, the group's inactive file cache
// counted as free; "max" and v1's huge no-limit value mean no limit.
MemoryLimits read_memory_limits(const char* proc_root, const char* cgroup_root,
                                const ProcessLimits& limits);

// The smallest of the figures that count memory: available, control_group and commit.
std::int64_t tightest_memory(const MemoryLimits& limits);

}  // namespace platform
