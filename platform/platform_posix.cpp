// The system services on POSIX systems (Linux first, macOS alike).
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/memory_limits.h"
#include "platform/platform.h"

namespace platform {

namespace {

// A descriptor inherited in non-blocking mode (another program on the same pipe or terminal
// may have set it so) refuses a read or write that would have to wait. Then this waits until
// the stream is ready, as a blocking stream would have. Returns false when it cannot wait.
bool wait_until_ready(int fd, short events) {
  pollfd ready{};
  ready.fd = fd;
  ready.events = events;
  for (;;) {
    if (::poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

bool would_block(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

std::ptrdiff_t read_some(int fd, char* buffer, std::size_t size, int& error) {
  for (;;) {
    ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (would_block(errno) && wait_until_ready(fd, POLLIN)) continue;
    error = errno;
    return -1;
  }
}

std::int64_t enlarge_pipe(int fd) {
#if defined(F_GETPIPE_SZ) && defined(F_SETPIPE_SZ)
  const int held = ::fcntl(fd, F_GETPIPE_SZ);
  if (held <= 0) return 0;  // no pipe
  // An unprivileged process may ask for at most the system's largest pipe size; a user whose
  // pipes already hold much may be refused any growth. Smaller sizes are tried in turn.
  for (std::int64_t asked = kPipeBytes; asked > held; asked /= 2) {
    const int granted = ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(asked));
    if (granted > 0) return granted;
    if (errno != EPERM && errno != ENOMEM) break;
  }
  return held;
#else
  (void)fd;
  return 0;
#endif
}

bool regular_file(int fd, std::int64_t& size) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = static_cast<std::int64_t>(status.st_size);
  return true;
}

int open_file(const char* path) {
  for (;;) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

void close_file(int fd) {
  ::close(fd);
}

std::int64_t stream_offset(int fd) {
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  return offset < 0 ? -1 : static_cast<std::int64_t>(offset);
}

bool set_stream_offset(int fd, std::int64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::size_t read_bytes_at(int fd, char* buffer, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, buffer + done, size - done,
                                static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the end of the file, or a read error
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::ptrdiff_t write_some(int fd, const char* buffer, std::size_t size, int& error) {
  for (;;) {
    ssize_t put = ::write(fd, buffer, size);
    if (put >= 0) return put;
    if (errno == EINTR) continue;
    if (would_block(errno) && wait_until_ready(fd, POLLOUT)) continue;
    error = errno;
    return -1;
  }
}

const char* error_text(int error_number) {
  return std::strerror(error_number);
}

bool is_terminal(int fd) {
  return ::isatty(fd) == 1;
}

void read_one_key(int fd) {
  char key = 0;
  int error = 0;  // a key that cannot be read is no key: the pause ends
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    read_some(fd, &key, 1, error);
    return;
  }
  termios raw = saved;
  // Without ISIG an interrupt key is a key like any other, so the settings are always
  // restored below.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSAFLUSH, &raw);
  read_some(fd, &key, 1, error);
  ::tcsetattr(fd, TCSAFLUSH, &saved);
}

namespace {

// A soft limit of getrlimit in bytes, kNoLimit for none.
std::int64_t soft_limit(int resource) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoLimit;
  return limit.rlim_cur > static_cast<rlim_t>(kNoLimit) ? kNoLimit
                                                        : static_cast<std::int64_t>(limit.rlim_cur);
}

std::int64_t capped(std::int64_t bytes, std::int64_t cap) {
  return bytes < cap ? bytes : cap;
}

}  // namespace

MemoryLeft memory_left(std::int64_t cap) {
  ProcessLimits limits;
  limits.address_space = soft_limit(RLIMIT_AS);
  limits.data = soft_limit(RLIMIT_DATA);
  MemoryLimits figures = read_memory_limits("/proc", "/sys/fs/cgroup", limits);
  if (figures.available == kNoLimit) {
    // No MemAvailable (an old kernel, or no /proc): the physical memory.
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0) {
      figures.available = static_cast<std::int64_t>(pages) * page_size;
    }
  }
  MemoryLeft result;
  result.memory = capped(tightest_memory(figures), cap);
  result.address_space = capped(figures.address_space, cap);
  result.data = capped(figures.data, cap);
  return result;
}

std::int64_t available_memory(std::int64_t cap) {
  const MemoryLeft left = memory_left(cap);
  return std::min({left.memory, left.address_space, left.data});
}

std::int64_t thread_stack_bytes() {
  // A fresh attribute set reports the stack size that new threads get by default.
  pthread_attr_t attributes;
  std::size_t size = 0;
  if (::pthread_attr_init(&attributes) == 0) {
    if (::pthread_attr_getstacksize(&attributes, &size) != 0) size = 0;
    ::pthread_attr_destroy(&attributes);
  }
  constexpr std::int64_t kUsualStack = std::int64_t{8} << 20;
  const long page_size = ::sysconf(_SC_PAGESIZE);
  // The guard page below each stack is reserved too.
  return (size > 0 ? static_cast<std::int64_t>(size) : kUsualStack) +
         (page_size > 0 ? page_size : 4096);
}

namespace {
bool area_shared = false;
}  // namespace

bool share_allocation_area() {
#if defined(__GLIBC__)
  if (!area_shared) area_shared = ::mallopt(M_ARENA_MAX, 1) == 1;
  return area_shared;
#else
  return true;  // threads reserve no area of their own
#endif
}

std::int64_t allocation_area_bytes() {
  if (area_shared) return 0;
#if defined(__GLIBC__)
  // The C library gives a thread that allocates an area of its own, reserved whole (and, while
  // it is made, for a moment twice that, to align it): 64 MiB on a 64-bit system, 1 MiB on a
  // 32-bit one. Where that reservation is refused the thread's allocations take another way.
  return sizeof(long) >= 8 ? std::int64_t{64} << 20 : std::int64_t{1} << 20;
#else
  return 0;
#endif
}

int usable_processors() {
#ifdef CPU_COUNT
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  return static_cast<int>(std::thread::hardware_concurrency());
}

char* reserve_block(std::size_t size) {
  if (size == 0) size = 1;
  void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<char*>(block);
}

void prefer_large_pages(char* block, std::size_t offset, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // The advice takes whole pages: the part from the first page boundary at or after `offset`.
  const long page_size = ::sysconf(_SC_PAGESIZE);
  const std::uintptr_t page = page_size > 0 ? static_cast<std::uintptr_t>(page_size) : 4096;
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(block) + offset;
  const std::uintptr_t start = (from + page - 1) / page * page;
  const std::uintptr_t end = from + size;
  if (start < end) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)offset;
  (void)size;
#endif
}

void discard_pages(char* block, std::size_t offset, std::size_t size) {
  const long page_size = ::sysconf(_SC_PAGESIZE);
  const std::uintptr_t page = page_size > 0 ? static_cast<std::uintptr_t>(page_size) : 4096;
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(block) + offset;
  const std::uintptr_t start = (from + page - 1) / page * page;
  const std::uintptr_t end = (from + size) / page * page;
  if (block != nullptr && start < end) {
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  }
}

void release_block(char* block, std::size_t size) {
  if (block != nullptr) ::munmap(block, size == 0 ? 1 : size);
}

char* reserve_growing_block(std::size_t size, std::size_t aligned_offset) {
  // Its pages are backed as they are first written. Where large pages can be had, one large
  // page more is reserved, and what lies before and after the placed block is given back.
  // Where that much cannot be reserved, the block takes the place the system gives it.
#ifdef MADV_HUGEPAGE
  const long page_size = ::sysconf(_SC_PAGESIZE);
  const std::size_t page = page_size > 0 ? static_cast<std::size_t>(page_size) : 4096;
  if (size == 0) size = 1;
  const std::size_t length = (size + page - 1) / page * page;
  if (length <= SIZE_MAX - kLargePageBytes && aligned_offset <= SIZE_MAX - page) {
    char* wide = reserve_block(length + kLargePageBytes);
    if (wide != nullptr) {
      const std::uintptr_t offset = (aligned_offset + page - 1) / page * page;
      const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(wide) + offset;
      const std::size_t before = (kLargePageBytes - at % kLargePageBytes) % kLargePageBytes;
      if (before > 0) ::munmap(wide, before);
      const std::size_t after = kLargePageBytes - before;
      if (after > 0) ::munmap(wide + before + length, after);
      return wide + before;
    }
  }
#else
  (void)aligned_offset;
#endif
  return reserve_block(size);
}

bool commit_block(char*, std::size_t, std::size_t) {
  return true;
}

int current_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return 1970;
  return local.tm_year + 1900;
}

const char* setting(const char* name) {
  return std::getenv(name);
}

void prepare_standard_streams() {
  // The streams carry bytes unchanged here already. The signal dispositions stay those of the
  // caller: with SIGPIPE at its default a closed output pipe ends the program by the signal,
  // and where the caller ignores it the write fails and is reported as a write error.
}

}  // namespace platform
