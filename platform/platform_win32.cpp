// The system services on Windows. The standard streams are switched to binary mode at start-up,
// so that the C runtime neither drops carriage returns nor stops at Ctrl-Z nor adds carriage
// returns of its own: text_stream applies those rules itself, the same on every system, and
// writes carriage return and line feed for each line feed (kCrLfLineEnd).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

// The arguments reach both programs exactly as typed: the MinGW-w64 start-up code reads this
// switch and, when it is set, first expands wildcards in the arguments as file names, which
// neither program takes.
extern "C" {
int _dowildcard = 0;
}

namespace platform {

namespace {

// The C runtime's read and write take an unsigned int count; larger requests go in pieces.
constexpr std::size_t kLargestTransfer = 0x40000000u;

unsigned transfer_size(std::size_t size) {
  return static_cast<unsigned>(size > kLargestTransfer ? kLargestTransfer : size);
}

// True when `fd` is a console window. _isatty is also true for other character devices such as
// NUL, from which no key can be read.
bool is_console(int fd) {
  std::intptr_t handle = ::_get_osfhandle(fd);
  if (handle == -1) return false;
  DWORD mode = 0;
  return ::GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

}  // namespace

std::ptrdiff_t read_some(int fd, char* buffer, std::size_t size, int& error) {
  // The runtime reads a pipe whose writer has closed it as its end, not as an error.
  int got = ::_read(fd, buffer, transfer_size(size));
  if (got >= 0) return got;
  error = errno != 0 ? errno : EIO;
  return -1;
}

std::int64_t enlarge_pipe(int) {
  return 0;  // an anonymous pipe's size is fixed when it is made
}

bool regular_file(int fd, std::int64_t& size) {
  const std::intptr_t handle = ::_get_osfhandle(fd);
  if (handle == -1 || ::GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_DISK) {
    return false;
  }
  LARGE_INTEGER reported{};
  if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &reported)) return false;
  size = static_cast<std::int64_t>(reported.QuadPart);
  return true;
}

int open_file(const char* path) {
  return ::_open(path, _O_RDONLY | _O_BINARY);
}

void close_file(int fd) {
  ::_close(fd);
}

std::int64_t stream_offset(int fd) {
  const __int64 offset = ::_lseeki64(fd, 0, SEEK_CUR);
  return offset < 0 ? -1 : static_cast<std::int64_t>(offset);
}

bool set_stream_offset(int fd, std::int64_t offset) {
  return ::_lseeki64(fd, offset, SEEK_SET) == offset;
}

std::size_t read_bytes_at(int fd, char* buffer, std::size_t size, std::int64_t offset) {
  const std::intptr_t handle = ::_get_osfhandle(fd);
  if (handle == -1) return 0;
  std::size_t done = 0;
  while (done < size) {
    // A read with an offset of its own leaves the stream's offset to the caller, who sets it
    // once the reading is over.
    OVERLAPPED at{};
    const std::uint64_t position = static_cast<std::uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle), buffer + done, transfer_size(size - done),
                    &got, &at) ||
        got == 0) {
      break;  // the end of the file, or a read error
    }
    done += got;
  }
  return done;
}

namespace {

// A pipe whose reader has gone, or is going, fails a write with one of these system errors,
// which the runtime reports as an invalid argument: it is the broken pipe.
bool broken_pipe(unsigned long system_error) {
  return system_error == ERROR_BROKEN_PIPE || system_error == ERROR_NO_DATA ||
         system_error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

std::ptrdiff_t write_some(int fd, const char* buffer, std::size_t size, int& error) {
  // The system's own write, which counts the bytes of a write it cuts short: a pipe whose
  // reader leaves during a write takes part of the bytes, and the write of the rest then meets
  // the closed pipe. The runtime's _write would write the same bytes in binary mode, but may
  // take a write cut short for a failure without a reason (wine's does), which loses both the
  // count and the broken pipe.
  const std::intptr_t handle = ::_get_osfhandle(fd);
  DWORD put = 0;
  if (handle != -1 &&
      ::WriteFile(reinterpret_cast<HANDLE>(handle), buffer, transfer_size(size), &put, nullptr)) {
    return static_cast<std::ptrdiff_t>(put);
  }
  if (handle != -1 && broken_pipe(::GetLastError())) {
    error = EPIPE;
    return -1;
  }
  if (put > 0) return static_cast<std::ptrdiff_t>(put);  // the next write meets the failure
  // Any other failure is named as the runtime names it: its write of the same bytes, none of
  // which were taken, meets the same failure.
  _doserrno = 0;
  const int again = ::_write(fd, buffer, transfer_size(size));
  if (again >= 0) return again;
  error = errno != 0 ? errno : EIO;
  if (broken_pipe(_doserrno)) error = EPIPE;
  return -1;
}

const char* error_text(int error_number) {
  return std::strerror(error_number);
}

bool is_terminal(int fd) {
  return is_console(fd);
}

void read_one_key(int fd) {
  if (is_console(fd)) {
    // One key, without echo and without waiting for Enter. A function or arrow key arrives as
    // two codes, a 0 or 0xE0 and the key's own; both belong to the one key press.
    int key = ::_getch();
    if (key == 0 || key == 0xE0) ::_getch();
    return;
  }
  char key = 0;
  int error = 0;  // a key that cannot be read is no key: the pause ends
  read_some(fd, &key, 1, error);
}

MemoryLeft memory_left(std::int64_t cap) {
  MemoryLeft left{cap, cap, cap};
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return left;
  // Memory counts when it is committed: a block needs free physical memory and commit
  // headroom (what the page file and memory can still back).
  DWORDLONG memory =
      status.ullAvailPhys < status.ullAvailPageFile ? status.ullAvailPhys : status.ullAvailPageFile;
  // A job with a memory limit commits no more than that for this process, or for all its
  // processes together. The peaks stand in for what is committed now: they are never less.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  if (::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job,
                                  nullptr)) {
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    auto bound = [&memory](SIZE_T limit, SIZE_T used) {
      const DWORDLONG under = used < limit ? limit - used : 0;
      if (under < memory) memory = under;
    };
    if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) {
      bound(job.ProcessMemoryLimit, job.PeakProcessMemoryUsed);
    }
    if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) bound(job.JobMemoryLimit, job.PeakJobMemoryUsed);
  }
  // The address space left, which binds a 32-bit process; thread stacks are reserved there.
  const DWORDLONG address_space = status.ullAvailVirtual;
  if (memory < static_cast<DWORDLONG>(cap)) left.memory = static_cast<std::int64_t>(memory);
  if (address_space < static_cast<DWORDLONG>(cap)) {
    left.address_space = static_cast<std::int64_t>(address_space);
  }
  left.data = left.address_space;  // no separate limit
  return left;
}

std::int64_t available_memory(std::int64_t cap) {
  const MemoryLeft left = memory_left(cap);
  return left.memory < left.address_space ? left.memory : left.address_space;
}

int usable_processors() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    int count = 0;
    for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
    return count;
  }
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return static_cast<int>(info.dwNumberOfProcessors);
}

std::int64_t thread_stack_bytes() {
  // Each thread reserves the stack size written in the program's header.
  const auto* image = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
  if (image != nullptr) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    if (dos->e_magic == IMAGE_DOS_SIGNATURE && nt->Signature == IMAGE_NT_SIGNATURE) {
      return static_cast<std::int64_t>(nt->OptionalHeader.SizeOfStackReserve);
    }
  }
  return std::int64_t{2} << 20;
}

bool share_allocation_area() {
  return true;  // the threads share the process's heap
}

std::int64_t allocation_area_bytes() {
  return 0;  // the threads share the process's heap
}

char* reserve_block(std::size_t size) {
  // Committed pages of a private allocation get physical memory only when first touched; the
  // commit charge is taken at once, so a block the system cannot back fails here, not later.
  void* block =
      ::VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  return static_cast<char*>(block);
}

void release_block(char* block, std::size_t) {
  if (block != nullptr) ::VirtualFree(block, 0, MEM_RELEASE);
}

void discard_pages(char*, std::size_t, std::size_t) {
  // The pages are freed when the block is released.
}

void prefer_large_pages(char*, std::size_t, std::size_t) {
  // Large pages need a privilege that a user's process seldom holds: small pages serve.
}

char* reserve_growing_block(std::size_t size, std::size_t) {
  // Only the address range: the commit charge is taken part by part in commit_block, so a
  // large budget costs nothing the input does not fill.
  return static_cast<char*>(
      ::VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_RESERVE, PAGE_READWRITE));
}

bool commit_block(char* block, std::size_t offset, std::size_t size) {
  if (size == 0) return true;
  return ::VirtualAlloc(block + offset, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

int current_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_s(&local, &now) != 0) return 1970;
  return local.tm_year + 1900;
}

const char* setting(const char* name) {
  return std::getenv(name);
}

void prepare_standard_streams() {
  ::_setmode(kInputStream, _O_BINARY);
  ::_setmode(kOutputStream, _O_BINARY);
  ::_setmode(kErrorStream, _O_BINARY);
}

}  // namespace platform
