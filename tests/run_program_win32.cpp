// run_program on Windows: the program is started with its standard streams on pipes (or the
// descriptors and file a test names), its input is fed and both outputs are drained at once by
// threads of their own, so that no pipe can fill up and stall. Only the settings the test gives
// reach the program, with the one every Windows program needs to find the system. A program
// still running past the run's patience is ended.
// The programs end their lines with carriage return and line feed here: the tests expect
// their texts through testing_support::line_ends.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/run_program.h"

namespace testing_support {

namespace {

// One argument as the C runtime's start-up code splits a command line: as it stands when it
// holds no space, tab or quote (so that a command prompt reads its /c as a switch), else in
// quotes, with each quote escaped and the backslashes before a quote or the closing quote
// doubled.
void append_argument(std::string& line, const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
    line += argument;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

std::string command_line(const ProgramRun& run) {
  std::string line;
  append_argument(line, run.program);
  for (const std::string& argument : run.arguments) {
    line += ' ';
    append_argument(line, argument);
  }
  return line;
}

// "NAME=value" settings, each ended by a zero byte, and one more zero byte at the end.
std::string environment_block(const ProgramRun& run) {
  std::string block;
  char root[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableA("SystemRoot", root, sizeof root);
  if (length > 0 && length < sizeof root) {
    block += "SystemRoot=";
    block.append(root, length);
    block += '\0';
  }
  for (const std::string& setting : run.environment) {
    block += setting;
    block += '\0';
  }
  block += '\0';
  return block;
}

// A handle the child inherits, for the stream of descriptor `fd`.
HANDLE inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

HANDLE descriptor_handle(int fd) {
  return inheritable(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

// A pipe whose end `child_end` (0 read, 1 write) the child inherits.
bool make_pipe(HANDLE ends[2], int child_end) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (!::CreatePipe(&ends[0], &ends[1], &attributes, 1 << 16)) return false;
  HANDLE child = inheritable(ends[child_end]);
  ::CloseHandle(ends[child_end]);
  ends[child_end] = child;
  return child != nullptr;
}

void drain(HANDLE from, std::string& into) {
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0)
    into.append(buffer, got);
  ::CloseHandle(from);
}

}  // namespace

ProgramResult run_program(const ProgramRun& run) {
  ProgramResult result;
  HANDLE in_pipe[2] = {nullptr, nullptr};
  HANDLE out_pipe[2] = {nullptr, nullptr};
  HANDLE err_pipe[2] = {nullptr, nullptr};
  if (!make_pipe(in_pipe, 0) || !make_pipe(out_pipe, 1) || !make_pipe(err_pipe, 1)) return {};

  HANDLE child_in = run.input_fd >= 0 ? descriptor_handle(run.input_fd) : in_pipe[0];
  HANDLE child_out = out_pipe[1];
  if (run.output_fd >= 0) {
    child_out = descriptor_handle(run.output_fd);
  } else if (!run.output_path.empty()) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    child_out = ::CreateFileA(run.output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  HANDLE child_err = run.errors_fd >= 0 ? descriptor_handle(run.errors_fd) : err_pipe[1];

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = child_err;
  PROCESS_INFORMATION process{};
  std::string line = command_line(run);
  std::string environment = environment_block(run);
  const bool started =
      ::CreateProcessA(run.program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                       environment.data(), run.folder.empty() ? nullptr : run.folder.c_str(),
                       &startup, &process) != 0;
  // The child holds its own copies now: with these closed, each pipe ends when the child's
  // end of it closes.
  const HANDLE copies[] = {in_pipe[0], out_pipe[1], err_pipe[1], child_in, child_out, child_err};
  for (std::size_t i = 0; i < std::size(copies); ++i) {
    bool closed_before = false;
    for (std::size_t j = 0; j < i; ++j) closed_before = closed_before || copies[j] == copies[i];
    if (!closed_before && copies[i] != nullptr && copies[i] != INVALID_HANDLE_VALUE) {
      ::CloseHandle(copies[i]);
    }
  }

  const std::size_t total = run.input_fd >= 0 ? 0 : run.input.size() * run.input_repeat;
  std::thread feeder([&] {
    std::size_t fed = 0;
    while (fed < total) {
      const std::size_t at = fed % run.input.size();
      DWORD put = 0;
      if (!::WriteFile(in_pipe[1], run.input.data() + at, static_cast<DWORD>(run.input.size() - at),
                       &put, nullptr) ||
          put == 0) {
        break;  // the program closed its input
      }
      fed += put;
    }
    result.input_taken = fed;
    ::CloseHandle(in_pipe[1]);
  });
  // A program still running past its patience is ended: its pipes close, and the draining
  // and feeding below end with them.
  std::thread watcher;
  if (started && run.patience.count() > 0) {
    watcher = std::thread([&] {
      const DWORD patience = static_cast<DWORD>(run.patience.count());
      if (::WaitForSingleObject(process.hProcess, patience) == WAIT_TIMEOUT) {
        result.timed_out = true;
        ::TerminateProcess(process.hProcess, 1);
      }
    });
  }
  std::thread errors([&] { drain(err_pipe[0], result.errors); });
  drain(out_pipe[0], result.output);
  errors.join();
  feeder.join();
  if (watcher.joinable()) watcher.join();
  if (!started) return result;

  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  if (::GetExitCodeProcess(process.hProcess, &status)) result.status = static_cast<int>(status);
  PROCESS_MEMORY_COUNTERS memory{};
  if (::K32GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)) {
    result.peak_rss_kb = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return result;
}

}  // namespace testing_support
