#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/input_map.h"

namespace platform {

namespace {

// The watched map, read by the signal handler.
std::atomic<std::uintptr_t> watched_begin{0};
std::atomic<std::uintptr_t> watched_end{0};
std::atomic<std::uintptr_t> watched_page{0};
std::atomic<bool> page_lost{false};
struct sigaction before_watch {};
bool watching = false;

// A page of the map that the file no longer holds: it is replaced by a page of zero bytes, so
// that the read that met it goes on. Any other fault is left to the action the program had,
// which then meets it again at once.
void on_bus_error(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const std::uintptr_t page = watched_page.load(std::memory_order_relaxed);
  if (page != 0 && address >= watched_begin.load(std::memory_order_relaxed) &&
      address < watched_end.load(std::memory_order_relaxed)) {
    void* start = reinterpret_cast<void*>(address & ~(page - 1));
    if (::mmap(start, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      page_lost.store(true, std::memory_order_relaxed);
      return;
    }
  }
  ::sigaction(SIGBUS, &before_watch, nullptr);
}

}  // namespace

std::size_t map_granularity() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 0;
}

bool map_input(const TextInput& input, std::int64_t offset, std::size_t length, char* at) {
  if (input.fd < 0 || length == 0 || offset < 0) return false;
  void* mapped =
      ::mmap(at, length, PROT_READ, MAP_PRIVATE | MAP_FIXED, input.fd, static_cast<off_t>(offset));
  return mapped != MAP_FAILED;
}

bool same_file(const TextInput& input, const TextOutput& output) {
  if (input.fd < 0 || output.fd < 0) return false;
  struct stat read_from {};
  struct stat written_to {};
  if (::fstat(input.fd, &read_from) != 0 || ::fstat(output.fd, &written_to) != 0) return false;
  return read_from.st_dev == written_to.st_dev && read_from.st_ino == written_to.st_ino;
}

void watch_mapped_input(const char* at, std::size_t length) {
  if (watching) return;
  page_lost.store(false, std::memory_order_relaxed);
  watched_begin.store(reinterpret_cast<std::uintptr_t>(at), std::memory_order_relaxed);
  watched_end.store(reinterpret_cast<std::uintptr_t>(at) + length, std::memory_order_relaxed);
  watched_page.store(map_granularity(), std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  watching = ::sigaction(SIGBUS, &action, &before_watch) == 0;
}

int stop_watching_mapped_input() {
  if (!watching) return 0;
  ::sigaction(SIGBUS, &before_watch, nullptr);
  watching = false;
  watched_page.store(0, std::memory_order_relaxed);
  return page_lost.load(std::memory_order_relaxed) ? EIO : 0;
}

}  // namespace platform
