// Runs one command with standard input and output redirected and prints its wall time in
// seconds, its peak resident memory in kilobytes and its exit status:
//
//   bench_measure INPUT OUTPUT COMMAND [ARGUMENT...]
//
// OUTPUT may be /dev/null. Used by bench/run when hyperfine is not installed, and always for
// the peak memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_measure INPUT OUTPUT COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("bench_measure: fork");
    return 2;
  }
  if (child == 0) {
    const int input = ::open(argv[1], O_RDONLY);
    const int output = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0) {
      std::perror("bench_measure: redirect");
      ::_exit(127);
    }
    ::close(input);
    ::close(output);
    ::execvp(argv[3], argv + 3);
    std::perror("bench_measure: exec");
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) < 0) {
    std::perror("bench_measure: wait");
    return 2;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // ru_maxrss is in kilobytes on Linux.
  std::printf("%.4f %ld %d\n", seconds, static_cast<long>(usage.ru_maxrss), code);
  return 0;
}
