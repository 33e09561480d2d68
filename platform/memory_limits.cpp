#include "platform/memory_limits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Paths and lines are read into fixed buffers; a path that does not fit is not read, a line
// that does not fit is skipped.
constexpr std::size_t kPathBytes = 4096;
constexpr std::size_t kLineBytes = 4096;

// A limit this large stands for none: v1 writes about 2^63 for a group without a limit.
constexpr std::int64_t kHugeLimit = std::int64_t{1} << 62;

bool join_path(char* out, const char* first, const char* second, const char* third) {
  const int length = std::snprintf(out, kPathBytes, "%s%s%s", first, second, third);
  return length >= 0 && static_cast<std::size_t>(length) < kPathBytes;
}

// The next line of `file` without its line feed; false at the end of the file.
bool next_line(std::FILE* file, char* line) {
  while (std::fgets(line, static_cast<int>(kLineBytes), file) != nullptr) {
    const std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
      line[length - 1] = '\0';
      return true;
    }
    if (std::feof(file)) return true;  // the last line, without a line feed
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
    }
  }
  return false;
}

// Reads a decimal count after any blanks; saturates at kNoLimit. False when no digit stands
// there.
bool read_count(const char* text, std::int64_t& value) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text < '0' || *text > '9') return false;
  value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const int digit = *text - '0';
    if (value > (kNoLimit - digit) / 10) {
      value = kNoLimit;
      return true;
    }
    value = value * 10 + digit;
  }
  return true;
}

std::int64_t kilobytes_to_bytes(std::int64_t kb) {
  return kb > kNoLimit / 1024 ? kNoLimit : kb * 1024;
}

// Opens the file at `path` for reading through `buffer` (kFileBufferBytes): a file is then read
// without an allocation and, for the small files read here, in one system call.
constexpr std::size_t kFileBufferBytes = 4096;
std::FILE* open_file(const char* path, char* buffer) {
  std::FILE* file = std::fopen(path, "r");
  if (file != nullptr) std::setvbuf(file, buffer, _IOFBF, kFileBufferBytes);
  return file;
}

// One row that a file is searched for: the count after `name` on the first line that begins
// with `name` followed by a blank or a colon (so "inactive_file" is not found in
// "total_inactive_file" nor as "inactive_file_x").
struct Row {
  const char* name;
  std::int64_t value = 0;
  bool found = false;
};

// Fills every row of `rows` in one pass over the file at `path`, which ends as soon as all are
// found. False when the file cannot be opened.
bool find_rows(const char* path, Row* rows, std::size_t count) {
  char buffer[kFileBufferBytes];
  std::FILE* file = open_file(path, buffer);
  if (file == nullptr) return false;
  std::size_t missing = count;
  char line[kLineBytes];
  while (missing > 0 && next_line(file, line)) {
    for (std::size_t i = 0; i < count; ++i) {
      Row& row = rows[i];
      if (row.found) continue;
      const std::size_t name_length = std::strlen(row.name);
      if (std::strncmp(line, row.name, name_length) != 0) continue;
      const char* rest = line + name_length;
      if (*rest == ':') ++rest;
      if (*rest != ' ' && *rest != '\t') continue;
      if (read_count(rest, row.value)) {
        row.found = true;
        --missing;
      }
      break;
    }
  }
  std::fclose(file);
  return true;
}

// The count after `name` on the first line of the file at `path` that begins with it (as Row).
bool find_count(const char* path, const char* name, std::int64_t& value) {
  Row row{name};
  if (!find_rows(path, &row, 1) || !row.found) return false;
  value = row.value;
  return true;
}

// The count on the first line of the file at `path`; false when there is none ("max").
bool read_first_count(const char* path, std::int64_t& value) {
  char buffer[kFileBufferBytes];
  std::FILE* file = open_file(path, buffer);
  if (file == nullptr) return false;
  char line[kLineBytes];
  const bool found = next_line(file, line) && read_count(line, value);
  std::fclose(file);
  return found;
}

std::int64_t room_under(std::int64_t limit, std::int64_t used) {
  if (limit >= kHugeLimit) return kNoLimit;
  return used >= limit ? 0 : limit - used;
}

// The room under one process limit: `limit` less `used_kb`, what is in use (0 when unknown: the
// limit alone bounds).
std::int64_t process_room(std::int64_t limit, const Row& used) {
  if (limit >= kHugeLimit) return kNoLimit;
  return room_under(limit < 0 ? 0 : limit, used.found ? kilobytes_to_bytes(used.value) : 0);
}

// Under strict overcommit every private writable mapping is charged in full when it is made,
// up to the commit limit. In the other modes the system grants such mappings beyond it.
bool strict_overcommit(const char* proc_root) {
  char path[kPathBytes];
  std::int64_t mode = 0;
  return join_path(path, proc_root, "/sys/vm/overcommit_memory", "") &&
         read_first_count(path, mode) && mode == 2;
}

// The names of one layout's files.
struct GroupFiles {
  const char* limit;
  const char* usage;
  const char* inactive_cache;  // the row of memory.stat
};
constexpr GroupFiles kUnifiedFiles{"/memory.max", "/memory.current", "inactive_file"};
constexpr GroupFiles kV1Files{"/memory.limit_in_bytes", "/memory.usage_in_bytes",
                              "total_inactive_file"};

// The room in the group at directory `group`; kNoLimit when it sets no limit.
std::int64_t group_room(const char* group, const GroupFiles& files) {
  char path[kPathBytes];
  std::int64_t limit = kNoLimit;
  if (!join_path(path, group, files.limit, "") || !read_first_count(path, limit)) {
    return kNoLimit;  // no file, or "max"
  }
  if (limit >= kHugeLimit) return kNoLimit;

  std::int64_t usage = 0;
  if (!join_path(path, group, files.usage, "") || !read_first_count(path, usage)) usage = 0;
  std::int64_t cache = 0;
  if (!join_path(path, group, "/memory.stat", "") ||
      !find_count(path, files.inactive_cache, cache)) {
    cache = 0;
  }
  // The kernel reclaims inactive file cache before it refuses the group memory.
  const std::int64_t used = usage - (cache < usage ? cache : usage);
  return room_under(limit, used);
}

// The smallest room of the groups from `path` (the process's group, "/a/b") up to the root,
// in the tree at `base`. A group whose directory is not there (the tree may be mounted from a
// group below the root, as in a container) sets no bound; its parents still do.
std::int64_t tree_room(const char* base, const char* path, const GroupFiles& files) {
  char walk[kPathBytes];
  if (!join_path(walk, path, "", "")) return kNoLimit;
  std::int64_t room = kNoLimit;
  for (;;) {
    char group[kPathBytes];
    if (join_path(group, base, walk, "")) {
      const std::int64_t here = group_room(group, files);
      if (here < room) room = here;
    }
    char* last = std::strrchr(walk, '/');
    if (last == nullptr || walk[0] == '\0' || std::strcmp(walk, "/") == 0) break;
    if (last == walk) {
      walk[1] = '\0';  // the parent of "/a" is the root "/"
    } else {
      *last = '\0';
    }
  }
  return room;
}

// True when the comma-separated list `controllers` names the memory controller.
bool names_memory(const char* controllers, std::size_t length) {
  const char* item = controllers;
  const char* end = controllers + length;
  while (item <= end) {
    const char* comma = static_cast<const char*>(std::memchr(item, ',', end - item));
    const char* item_end = comma != nullptr ? comma : end;
    if (item_end - item == 6 && std::strncmp(item, "memory", 6) == 0) return true;
    if (comma == nullptr) break;
    item = comma + 1;
  }
  return false;
}

// Rows of self/cgroup: "0::/path" for the unified tree (v2), "4:memory:/path" for v1.
std::int64_t control_group_room(const char* proc_root, const char* cgroup_root) {
  char path[kPathBytes];
  if (!join_path(path, proc_root, "/self/cgroup", "")) return kNoLimit;
  char buffer[kFileBufferBytes];
  std::FILE* file = open_file(path, buffer);
  if (file == nullptr) return kNoLimit;
  std::int64_t room = kNoLimit;
  char line[kLineBytes];
  while (next_line(file, line)) {
    char* first = std::strchr(line, ':');
    if (first == nullptr) continue;
    char* second = std::strchr(first + 1, ':');
    if (second == nullptr || second[1] != '/') continue;
    const char* controllers = first + 1;
    const std::size_t controllers_length = static_cast<std::size_t>(second - controllers);
    const char* group = second + 1;
    std::int64_t here = kNoLimit;
    if (controllers_length == 0 && first - line == 1 && line[0] == '0') {
      here = tree_room(cgroup_root, group, kUnifiedFiles);
    } else if (names_memory(controllers, controllers_length)) {
      char base[kPathBytes];
      *second = '\0';
      if (join_path(base, cgroup_root, "/", controllers)) here = tree_room(base, group, kV1Files);
    }
    if (here < room) room = here;
  }
  std::fclose(file);
  return room;
}

}  // namespace

MemoryRoom read_memory_room(const char* proc_root, const char* cgroup_root,
                            const ProcessLimits& limits) {
  MemoryRoom room;
  char path[kPathBytes];
  // Each file is read once, and only where it can bound a figure: meminfo for the available
  // memory and, under strict overcommit, the commit limit less what is committed; the status
  // only for a limit that is set.
  const bool strict = strict_overcommit(proc_root);
  Row memory[] = {{"MemAvailable"}, {"CommitLimit"}, {"Committed_AS"}};
  if (join_path(path, proc_root, "/meminfo", "") && find_rows(path, memory, strict ? 3 : 1)) {
    if (memory[0].found) room.available = kilobytes_to_bytes(memory[0].value);
    if (strict && memory[1].found) {
      room.commit = room_under(kilobytes_to_bytes(memory[1].value),
                               memory[2].found ? kilobytes_to_bytes(memory[2].value) : 0);
    }
  }
  Row in_use[] = {{"VmSize"}, {"VmData"}};
  if ((limits.address_space < kHugeLimit || limits.data < kHugeLimit) &&
      join_path(path, proc_root, "/self/status", "")) {
    find_rows(path, in_use, 2);
  }
  room.address_space = process_room(limits.address_space, in_use[0]);
  room.data = process_room(limits.data, in_use[1]);
  room.control_group = control_group_room(proc_root, cgroup_root);
  return room;
}

std::int64_t memory_room(const MemoryRoom& room) {
  return std::min({room.available, room.control_group, room.commit});
}

std::int64_t mapping_room(const MemoryRoom& room) {
  return std::min(room.address_space, room.data);
}

std::int64_t smallest_room(const MemoryRoom& room) {
  return std::min(memory_room(room), mapping_room(room));
}

}  // namespace platform
