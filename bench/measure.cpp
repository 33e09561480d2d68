// Runs one command with standard input and output redirected and prints its wall time in
// seconds, its peak resident memory in kilobytes and its exit status:
//
//   bench_measure [--pipe] [--limit SECONDS] INPUT OUTPUT COMMAND [ARGUMENT...]
//
// OUTPUT may be /dev/null. With --pipe the command reads INPUT through a pipe that `cat INPUT`
// fills, as in `cat INPUT | COMMAND`; the time is then the whole pipe's, the memory the
// command's alone. With --limit a command still running after SECONDS is killed and the status
// printed is 124. A run that cannot be started prints status 127.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t limit_reached = 0;

void on_alarm(int) {
  limit_reached = 1;
}

// Starts a child whose standard input and output are the given descriptors; every other
// descriptor given is closed in the child.
pid_t start(int input, int output, int spare, char** command) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0) {
    std::perror("bench_measure: redirect");
    ::_exit(127);
  }
  if (input != 0) ::close(input);
  if (output != 1) ::close(output);
  if (spare >= 0) ::close(spare);
  ::execvp(command[0], command);
  std::perror("bench_measure: exec");
  ::_exit(127);
}

int status_code(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_measure [--pipe] [--limit SECONDS] INPUT OUTPUT COMMAND "
               "[ARGUMENT...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool through_pipe = false;
  unsigned limit = 0;
  int first = 1;
  while (first < argc && argv[first][0] == '-' && argv[first][1] == '-') {
    if (std::strcmp(argv[first], "--pipe") == 0) {
      through_pipe = true;
      first += 1;
    } else if (std::strcmp(argv[first], "--limit") == 0 && first + 1 < argc) {
      char* end = nullptr;
      const unsigned long seconds = std::strtoul(argv[first + 1], &end, 10);
      if (*argv[first + 1] == '\0' || *end != '\0' || seconds == 0 || seconds > 86400)
        return usage();
      limit = static_cast<unsigned>(seconds);
      first += 2;
    } else {
      return usage();
    }
  }
  if (argc - first < 3) return usage();
  const char* input_path = argv[first];
  const char* output_path = argv[first + 1];
  char** command = argv + first + 2;

  const int input = ::open(input_path, O_RDONLY);
  const int output = ::open(output_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (input < 0 || output < 0) {
    std::fprintf(stderr, "bench_measure: cannot open %s: %s\n",
                 input < 0 ? input_path : output_path, std::strerror(errno));
    return 2;
  }
  if (limit > 0) {
    struct sigaction action {};
    action.sa_handler = on_alarm;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);  // no SA_RESTART: the wait below is interrupted
  }

  const auto begin = std::chrono::steady_clock::now();
  pid_t feeder = -1;
  pid_t child = -1;
  if (through_pipe) {
    int ends[2];
    if (::pipe(ends) != 0) {
      std::perror("bench_measure: pipe");
      return 2;
    }
    static char cat_name[] = "cat";
    char* cat[] = {cat_name, nullptr};
    feeder = start(input, ends[1], ends[0], cat);
    if (feeder >= 0) child = start(ends[0], output, ends[1], command);
    ::close(ends[0]);
    ::close(ends[1]);
  } else {
    child = start(input, output, -1, command);
  }
  if (child < 0) {
    std::perror("bench_measure: fork");
    if (feeder > 0) ::kill(feeder, SIGKILL);
    return 2;
  }
  ::close(input);
  ::close(output);
  if (limit > 0) ::alarm(limit);

  int status = 0;
  rusage usage{};
  bool killed = false;
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("bench_measure: wait");
      return 2;
    }
    if (limit_reached && !killed) {
      ::kill(child, SIGKILL);
      if (feeder > 0) ::kill(feeder, SIGKILL);
      killed = true;
    }
  }
  int feeder_status = 0;
  if (feeder > 0) {
    while (::waitpid(feeder, &feeder_status, 0) < 0 && errno == EINTR) {
    }
  }
  ::alarm(0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  int code = status_code(status);
  // A feeder that failed while the command succeeded means the command did not see the input.
  if (code == 0 && feeder > 0) code = status_code(feeder_status);
  if (killed) code = 124;
  // ru_maxrss is in kilobytes on Linux.
  std::printf("%.4f %ld %d\n", seconds, static_cast<long>(usage.ru_maxrss), code);
  return std::fflush(stdout) == 0 ? 0 : 2;
}
