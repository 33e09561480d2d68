#include "tests/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

[[noreturn]] void start_child(const ProgramRun& run, int in_fd, int out_fd, int err_fd) {
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  signal(SIGPIPE, run.ignore_broken_pipe_signal ? SIG_IGN : SIG_DFL);
  sigset_t broken_pipe;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  sigprocmask(run.block_broken_pipe_signal ? SIG_BLOCK : SIG_UNBLOCK, &broken_pipe, nullptr);
  for (const std::string& setting : run.environment) putenv(const_cast<char*>(setting.c_str()));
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
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(run.program.c_str()));
  for (const std::string& argument : run.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(run.program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

ProgramResult run_program(const ProgramRun& run) {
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
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    start_child(run, in_source, out_target, run.errors_fd >= 0 ? run.errors_fd : err_pipe[1]);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (out_target != out_pipe[1] && out_target != run.output_fd) close(out_target);

  // Feed the input and drain both outputs together, so that no pipe can fill up and stall.
  ProgramResult result;
  const std::size_t total = run.input.size() * run.input_repeat;
  std::size_t fed = 0;
  int in_fd = in_pipe[1];
  fcntl(in_fd, F_SETFL, O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);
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
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        const std::size_t at = fed % run.input.size();
        ssize_t put = write(in_fd, run.input.data() + at, run.input.size() - at);
        if (put > 0) fed += static_cast<std::size_t>(put);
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
  result.input_taken = fed;
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peak_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace testing_support
