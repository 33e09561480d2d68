/*
 * Starts a program in a forked child, feeds its standard input, collects what it writes and
 * reports how it ended. run_program makes the argument and environment arrays and the pipes before
 * the fork; start_child then turns the child into the program. The parent closes its copies of the
 * child's pipe ends, runs one poll loop until both outputs have ended, and reaps the child last.
 * The deadline is shared by the poll loop and the reaping loop, so a program that closes its
 * outputs but keeps running is still killed.
 */
#include "tests/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// What every program under test starts with.
const char* const kFixedSettings[] = {"PATH=/usr/bin:/bin", "LC_ALL=C", "TZ=UTC0"};
// The caller's settings that pass: how the sanitizer runtimes of a sanitizer build report.
const char* const kSanitizerSettings[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                                          "TSAN_OPTIONS", "MSAN_OPTIONS",  "ASAN_SYMBOLIZER_PATH"};

// Puts "NAME=value" in place of any setting of that name; a bare "NAME" removes the setting.
void put_setting(std::vector<std::string>& environment, const std::string& setting) {
  const std::string::size_type equals = setting.find('=');
  const std::string name = setting.substr(0, equals);
  for (auto it = environment.begin(); it != environment.end(); ++it) {
    // The '=' must follow the name directly, so setting TZ leaves a variable such as TZDIR alone.
    if (it->size() > name.size() && it->compare(0, name.size(), name) == 0 &&
        (*it)[name.size()] == '=') {
      environment.erase(it);
      break;
    }
  }
  if (equals != std::string::npos) environment.push_back(setting);
}

// Only calls that are safe between fork and exec: everything it needs is made beforehand.
[[noreturn]] void start_child(const ProgramRun& run, int in_fd, int out_fd, int err_fd,
                              char* const* argv, char* const* envp) {
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  // _exit skips the exit handlers and buffered output copied from the test process. The folder
  // change comes before execve, so a relative program path is looked up from the new folder.
  if (!run.folder.empty() && chdir(run.folder.c_str()) != 0) _exit(127);
  // Ignored and blocked signals both survive fork and execve, so both states are set explicitly
  // either way. Otherwise the child would inherit the SIG_IGN that run_program leaves in the test
  // process.
  signal(SIGPIPE, run.ignore_broken_pipe_signal ? SIG_IGN : SIG_DFL);
  sigset_t broken_pipe;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  sigprocmask(run.block_broken_pipe_signal ? SIG_BLOCK : SIG_UNBLOCK, &broken_pipe, nullptr);
  if (run.address_space_limit > 0) {
    rlimit limit{static_cast<rlim_t>(run.address_space_limit),
                 static_cast<rlim_t>(run.address_space_limit)};
    setrlimit(RLIMIT_AS, &limit);
  }
  if (run.data_size_limit > 0) {
    rlimit limit{static_cast<rlim_t>(run.data_size_limit),
                 static_cast<rlim_t>(run.data_size_limit)};
    setrlimit(RLIMIT_DATA, &limit);
  }
  execve(run.program.c_str(), argv, envp);
  _exit(127);
}

// The pointers refer into `strings`, which must stay alive and unchanged while they are used. The
// null at the end is how execve finds the end of the array.
std::vector<char*> pointers_to(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::vector<std::string> program_environment(const std::vector<std::string>& settings) {
  std::vector<std::string> environment;
  for (const char* name : kSanitizerSettings) {
    if (const char* value = std::getenv(name)) {
      environment.push_back(std::string(name) + "=" + value);
    }
  }
  // Later settings win: ZARIX_THREADS=3 followed by ZARIX_THREADS=4 leaves just the 4.
  for (const char* setting : kFixedSettings) put_setting(environment, setting);
  for (const std::string& setting : settings) put_setting(environment, setting);
  return environment;
}

ProgramResult run_program(const ProgramRun& run) {
  std::vector<std::string> arguments{run.program};
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  const std::vector<std::string> environment = program_environment(run.environment);
  const std::vector<char*> argv = pointers_to(arguments);
  const std::vector<char*> envp = pointers_to(environment);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  int out_target = out_pipe[1];
  if (run.output_fd >= 0) {
    out_target = run.output_fd;
  } else if (!run.output_path.empty()) {
    out_target = open(run.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  const int in_source = run.input_fd >= 0 ? run.input_fd : in_pipe[0];
  pid_t child = fork();
  if (child == 0) {
    // If the child kept this write end, it would never see the end of its own input.
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    start_child(run, in_source, out_target, run.errors_fd >= 0 ? run.errors_fd : err_pipe[1],
                argv.data(), envp.data());
  }
  close(in_pipe[0]);
  // A pipe reports its end once no write end is open, so a copy kept here would make the loop
  // below wait forever.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (out_target != out_pipe[1] && out_target != run.output_fd) close(out_target);

  // Feed the input and drain both outputs together, so that no pipe can fill up and stall.
  ProgramResult result;
  const bool patient = run.patience.count() > 0;
  const Clock::time_point deadline = Clock::now() + run.patience;
  // Ends a program that has run past its patience; afterwards nothing more is waited for.
  const auto past_patience = [&] {
    if (!patient || result.timed_out || Clock::now() < deadline) return false;
    kill(child, SIGKILL);
    result.timed_out = true;
    return true;
  };
  const std::size_t total = run.input.size() * run.input_repeat;
  std::size_t fed = 0;
  int in_fd = in_pipe[1];
  // Poll reports room for some bytes, not for the whole write. A blocking write could stall here
  // while the child stalls on a full output pipe.
  fcntl(in_fd, F_SETFL, O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);
  // Closing at once gives an empty input its end, and keeps the modulo by the input size below
  // from dividing by zero.
  if (total == 0 || run.input_fd >= 0) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  char buffer[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    int wait_ms = -1;
    if (patient) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // The cast drops fractions, so one is added: 0.4 ms left waits 1 ms instead of spinning. The
      // lower bound avoids a negative wait, which poll takes as endless.
      wait_ms = static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 1000));
    }
    const int ready = poll(fds, n, wait_ms);
    if (ready < 0 && errno != EINTR) break;
    if (past_patience()) break;
    if (ready <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        // With 10 bytes repeated 3 times, total is 30; at 14 fed, the next write starts at offset
        // 4 and offers 6 bytes.
        const std::size_t at = fed % run.input.size();
        ssize_t put = write(in_fd, run.input.data() + at, run.input.size() - at);
        if (put > 0) fed += static_cast<std::size_t>(put);
        // EAGAIN means the pipe is full for now, so the input stays open; EPIPE means the child
        // stopped reading.
        if ((put < 0 && errno != EAGAIN) || fed == total) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
      } else {
        (fds[i].fd == out_fd ? result.output : result.errors)
            .append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  result.input_taken = fed;
  int status = 0;
  rusage usage{};
  for (;;) {
    // Without a deadline, or after the kill, this blocks; otherwise it checks about once a
    // millisecond so that patience still applies.
    const pid_t ended = wait4(child, &status, patient && !result.timed_out ? WNOHANG : 0, &usage);
    if (ended == child || (ended < 0 && errno != EINTR)) break;
    if (ended == 0 && !past_patience()) poll(nullptr, 0, 1);
  }
  result.peak_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace testing_support
