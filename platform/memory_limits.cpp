#include "platform/memory_limits.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

// Paths and lines are read into fixed buffers; a path that does not fit is not read, a line
// that does not fit (more than kLineBytes - 2 bytes before its line feed) is skipped.
constexpr std::size_t kPathBytes = 4096;
constexpr std::size_t kLineBytes = 4096;

// A limit this large stands for none: v1 writes about 2^63 for a group without a limit.
constexpr std::int64_t kHugeLimit = std::int64_t{1} << 62;

// A path built part by part in a buffer of kPathBytes, and cut back to build the next one; once
// a part does not fit, the path is not usable until it is cut back.
struct Path {
  char text[kPathBytes];
  std::size_t length = 0;
  bool fits = true;
};

void append(Path& path, const char* part, std::size_t length) {
  if (!path.fits || length >= kPathBytes - path.length) {
    path.fits = false;
    return;
  }
  std::memcpy(path.text + path.length, part, length);
  path.length += length;
  path.text[path.length] = '\0';
}

void append(Path& path, const char* part) {
  append(path, part, std::strlen(part));
}

// Cuts `path` back to its first `length` bytes, which fitted.
void cut(Path& path, std::size_t length) {
  path.length = length;
  path.text[length] = '\0';
  path.fits = true;
}

// One file read line by line through a buffer of its own: no allocation, and a small file in one
// read. A file that cannot be opened reads as empty; a read error ends it.
class LineFile {
 public:
  // `read_bytes` is the most that one read asks for: the files that hold one figure are read in
  // small reads, which the system answers more cheaply.
  explicit LineFile(const Path& path, std::size_t read_bytes = kLineBytes - 1)
      : fd_(path.fits ? open_file(path.text) : -1), read_bytes_(read_bytes) {}
  ~LineFile() {
    if (fd_ >= 0) close_file(fd_);
  }
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  bool is_open() const { return fd_ >= 0; }

  // The next line that fits, without its line feed and ended by a zero byte; nullptr at the end
  // of the file.
  const char* next_line() {
    for (;;) {
      char* begin = buffer_ + start_;
      if (char* feed = static_cast<char*>(std::memchr(begin, '\n', end_ - start_))) {
        *feed = '\0';
        start_ = static_cast<std::size_t>(feed + 1 - buffer_);
        return begin;
      }
      if (ended_) {
        if (start_ == end_) return nullptr;
        buffer_[end_] = '\0';  // the last line, without a line feed
        start_ = end_;
        return begin;
      }
      // Only part of a line is held: it moves to the front, and the rest is read behind it.
      std::memmove(buffer_, begin, end_ - start_);
      end_ -= start_;
      start_ = 0;
      if (end_ == kLineBytes - 1) {
        skip_line();
      } else {
        end_ += read_more(buffer_ + end_, kLineBytes - 1 - end_);
      }
    }
  }

 private:
  std::size_t read_more(char* into, std::size_t room) {
    if (fd_ < 0 || ended_) {
      ended_ = true;
      return 0;
    }
    int error = 0;
    const std::ptrdiff_t got = read_some(fd_, into, room < read_bytes_ ? room : read_bytes_, error);
    if (got <= 0) {
      ended_ = true;
      return 0;
    }
    return static_cast<std::size_t>(got);
  }

  // The buffer holds the start of a line too long to read: it is passed over up to its line
  // feed.
  void skip_line() {
    for (;;) {
      const std::size_t got = read_more(buffer_, kLineBytes - 1);
      start_ = end_ = 0;
      if (got == 0) return;
      if (const char* feed = static_cast<const char*>(std::memchr(buffer_, '\n', got))) {
        start_ = static_cast<std::size_t>(feed + 1 - buffer_);
        end_ = got;
        return;
      }
    }
  }

  int fd_;
  std::size_t read_bytes_;
  char buffer_[kLineBytes];  // buffer_[start_, end_) is still to be taken
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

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
bool find_rows(const Path& path, Row* rows, std::size_t count) {
  LineFile file(path);
  if (!file.is_open()) return false;
  std::size_t missing = count;
  while (missing > 0) {
    const char* line = file.next_line();
    if (line == nullptr) break;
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
  return true;
}

// The count on the first line of the file at `path`; false when there is none ("max").
bool read_first_count(const Path& path, std::int64_t& value) {
  LineFile file(path, 64);
  const char* line = file.next_line();
  return line != nullptr && read_count(line, value);
}

// Fills `rows` from the file `name` in the directory that `path` names (as find_rows); `path`
// is left as it was. False when the file cannot be opened.
bool find_rows_in(Path& path, const char* name, Row* rows, std::size_t count) {
  const std::size_t at = path.length;
  append(path, name);
  const bool opened = find_rows(path, rows, count);
  cut(path, at);
  return opened;
}

// The count on the first line of the file `name` in the directory that `path` names (as
// read_first_count); `path` is left as it was.
bool read_first_count_in(Path& path, const char* name, std::int64_t& value) {
  const std::size_t at = path.length;
  append(path, name);
  const bool found = read_first_count(path, value);
  cut(path, at);
  return found;
}

std::int64_t left_under(std::int64_t limit, std::int64_t used) {
  if (limit >= kHugeLimit) return kNoLimit;
  return used >= limit ? 0 : limit - used;
}

// What one process limit leaves: `limit` less `used_kb`, what is in use (0 when unknown: the
// limit alone bounds).
std::int64_t process_left(std::int64_t limit, const Row& used) {
  if (limit >= kHugeLimit) return kNoLimit;
  return left_under(limit < 0 ? 0 : limit, used.found ? kilobytes_to_bytes(used.value) : 0);
}

// Under strict overcommit every private writable mapping is charged in full when it is made,
// up to the commit limit. In the other modes the system grants such mappings beyond it.
bool strict_overcommit(Path& proc) {
  std::int64_t mode = 0;
  return read_first_count_in(proc, "/sys/vm/overcommit_memory", mode) && mode == 2;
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

// What the group at directory `group` leaves; kNoLimit when it sets no limit. `group` is left
// as it was.
std::int64_t group_left(Path& group, const GroupFiles& files) {
  std::int64_t limit = kNoLimit;
  if (!read_first_count_in(group, files.limit, limit)) return kNoLimit;  // no file, or "max"
  if (limit >= kHugeLimit) return kNoLimit;

  std::int64_t usage = 0;
  if (!read_first_count_in(group, files.usage, usage)) usage = 0;
  Row cache{files.inactive_cache};
  find_rows_in(group, "/memory.stat", &cache, 1);
  const std::int64_t cached = cache.found ? cache.value : 0;
  // The kernel reclaims inactive file cache before it refuses the group memory.
  const std::int64_t used = usage - (cached < usage ? cached : usage);
  return left_under(limit, used);
}

// The least that the groups leave from `group` (the process's group, "/a/b", of `length`
// bytes) up to the root, in the tree at `base`. A group whose directory is not there (the tree
// may be mounted from a group below the root, as in a container) sets no bound; its parents
// still do. `base` is left as it was.
std::int64_t tree_left(Path& base, const char* group, std::size_t length, const GroupFiles& files) {
  if (length >= kPathBytes) return kNoLimit;
  const std::size_t base_length = base.length;
  std::int64_t left = kNoLimit;
  for (;;) {
    append(base, group, length);
    if (base.fits) {
      const std::int64_t here = group_left(base, files);
      if (here < left) left = here;
    }
    cut(base, base_length);
    std::size_t last = length;  // just past the last '/'
    while (last > 0 && group[last - 1] != '/') --last;
    if (last == 0 || length == 0 || (length == 1 && group[0] == '/')) break;
    // The parent of "/a" is the root "/".
    length = last == 1 ? 1 : last - 1;
  }
  return left;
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

// Rows of self/cgroup: "0::/path" for the unified tree (v2), "4:memory:/path" for v1. `path`
// is where the trees' paths are built; it holds the process tree's root on entry.
std::int64_t control_group_left(Path& path, const char* cgroup_root) {
  append(path, "/self/cgroup");
  LineFile file(path);
  std::int64_t left = kNoLimit;
  while (const char* line = file.next_line()) {
    const char* first = std::strchr(line, ':');
    if (first == nullptr) continue;
    const char* second = std::strchr(first + 1, ':');
    if (second == nullptr || second[1] != '/') continue;
    const char* controllers = first + 1;
    const std::size_t controllers_length = static_cast<std::size_t>(second - controllers);
    const char* group = second + 1;
    const std::size_t group_length = std::strlen(group);
    cut(path, 0);
    append(path, cgroup_root);
    std::int64_t here = kNoLimit;
    if (controllers_length == 0 && first - line == 1 && line[0] == '0') {
      if (path.fits) here = tree_left(path, group, group_length, kUnifiedFiles);
    } else if (names_memory(controllers, controllers_length)) {
      append(path, "/");
      append(path, controllers, controllers_length);
      if (path.fits) here = tree_left(path, group, group_length, kV1Files);
    }
    if (here < left) left = here;
  }
  return left;
}

}  // namespace

MemoryLimits read_memory_limits(const char* proc_root, const char* cgroup_root,
                                const ProcessLimits& limits) {
  MemoryLimits figures;
  Row in_use[] = {{"VmSize"}, {"VmData"}};
  // One buffer for every path, so that the few pages of stack a run starts with hold it all.
  Path path;
  append(path, proc_root);
  if (path.fits) {
    // Each file is read once, and only where it can bound a figure: meminfo for the available
    // memory and, under strict overcommit, the commit limit less what is committed; the status
    // only for a limit that is set.
    const bool strict = strict_overcommit(path);
    Row memory[] = {{"MemAvailable"}, {"CommitLimit"}, {"Committed_AS"}};
    if (find_rows_in(path, "/meminfo", memory, strict ? 3 : 1)) {
      if (memory[0].found) figures.available = kilobytes_to_bytes(memory[0].value);
      if (strict && memory[1].found) {
        figures.commit = left_under(kilobytes_to_bytes(memory[1].value),
                                    memory[2].found ? kilobytes_to_bytes(memory[2].value) : 0);
      }
    }
    if (limits.address_space < kHugeLimit || limits.data < kHugeLimit) {
      find_rows_in(path, "/self/status", in_use, 2);
    }
    figures.control_group = control_group_left(path, cgroup_root);
  }
  figures.address_space = process_left(limits.address_space, in_use[0]);
  figures.data = process_left(limits.data, in_use[1]);
  return figures;
}

std::int64_t tightest_memory(const MemoryLimits& limits) {
  return std::min({limits.available, limits.control_group, limits.commit});
}

}  // namespace platform
