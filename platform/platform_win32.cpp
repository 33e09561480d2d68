// The system services on Windows.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

namespace platform {

std::size_t read_bytes(int fd, char* buffer, std::size_t size) {
  unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
  int got = ::_read(fd, buffer, chunk);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

int write_bytes(int fd, const char* buffer, std::size_t size) {
  while (size > 0) {
    unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    int put = ::_write(fd, buffer, chunk);
    if (put < 0) return errno;
    buffer += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

const char* error_text(int error_number) {
  return std::strerror(error_number);
}

bool is_terminal(int fd) {
  return ::_isatty(fd) != 0;
}

void read_one_key(int fd) {
  if (is_terminal(fd)) {
    ::_getch();  // one key, no echo, no Enter
    return;
  }
  char key = 0;
  read_bytes(fd, &key, 1);
}

std::int64_t available_memory(std::int64_t cap) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  std::int64_t bytes = cap;
  if (::GlobalMemoryStatusEx(&status)) bytes = static_cast<std::int64_t>(status.ullAvailPhys);
  return bytes < cap ? bytes : cap;
}

char* reserve_block(std::size_t size) {
  // Committed pages of a private allocation cost nothing until they are touched.
  void* block =
      ::VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  return static_cast<char*>(block);
}

void release_block(char* block, std::size_t) {
  if (block != nullptr) ::VirtualFree(block, 0, MEM_RELEASE);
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
  ::_setmode(0, _O_BINARY);
  ::_setmode(1, _O_BINARY);
  ::_setmode(2, _O_BINARY);
}

}  // namespace platform
