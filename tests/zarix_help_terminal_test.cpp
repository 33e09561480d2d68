// The help screen's pause on a real terminal: zarix runs with a pseudo-terminal as its standard
// input and output, as it would in a console window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/option_run.h"
#include "tests/run_program.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only a guard against a program that never ends its pause, not a measure of speed.
constexpr auto kPatience = std::chrono::seconds(20);

// Reads what the master side has; returns false once the terminal is closed.
bool read_available(int master, std::string& into, int wait_ms) {
  pollfd fd{master, POLLIN, 0};
  if (poll(&fd, 1, wait_ms) <= 0) return true;
  char buffer[4096];
  const ssize_t got = read(master, buffer, sizeof buffer);
  if (got <= 0) return false;  // EIO: no slave side is open any more
  into.append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(ZarixHelpTerminal, PauseTakesOneKeyWithoutEchoOrEnterAndRestoresTheTerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, grantpt(master));
  ASSERT_EQ(0, unlockpt(master));
  const std::string slave_name = ptsname(master);
  // The test keeps the slave side open too, to watch and compare its mode.
  const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);

  // A console's usual mode: line input with echo. Output processing is off so that the bytes
  // read back are the bytes written.
  termios before{};
  ASSERT_EQ(0, tcgetattr(slave, &before));
  before.c_lflag |= ICANON | ECHO;
  before.c_oflag &= static_cast<tcflag_t>(~OPOST);
  ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &before));
  ASSERT_EQ(0, tcgetattr(slave, &before));

  int error_pipe[2];
  ASSERT_EQ(0, pipe(error_pipe));
  const std::vector<std::string> environment = testing_support::program_environment({});
  std::vector<char*> envp;
  for (const std::string& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
  envp.push_back(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    const int terminal = open(slave_name.c_str(), O_RDWR);
    if (terminal < 0) _exit(126);
    dup2(terminal, 0);
    dup2(terminal, 1);
    dup2(error_pipe[1], 2);
    close(error_pipe[0]);
    close(master);
    char* argv[] = {const_cast<char*>(ZARIX_PATH), const_cast<char*>("/H"), nullptr};
    execve(ZARIX_PATH, argv, envp.data());
    _exit(127);
  }
  close(error_pipe[1]);

  const auto deadline = Clock::now() + kPatience;
  const std::string prompt = "\n Press any key to continue ";
  std::string output;
  // The first page and the prompt are visible before the key is read.
  while (Clock::now() < deadline &&
         (output.size() < prompt.size() ||
          output.compare(output.size() - prompt.size(), prompt.size(), prompt) != 0)) {
    read_available(master, output, 50);
  }
  ASSERT_TRUE(output.size() >= prompt.size() &&
              output.compare(output.size() - prompt.size(), prompt.size(), prompt) == 0)
      << "the prompt was not shown before the pause; output so far:\n"
      << output;
  // The pause reads without echo and without waiting for a line end.
  bool raw = false;
  while (!raw && Clock::now() < deadline) {
    termios during{};
    raw = tcgetattr(slave, &during) == 0 && (during.c_lflag & (ICANON | ECHO)) == 0;
    if (!raw) usleep(1000);
  }
  EXPECT_TRUE(raw) << "the terminal never left line input with echo";
  const std::size_t first_part = output.size();
  ASSERT_EQ(1, write(master, "k", 1));

  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    read_available(master, output, 50);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "zarix did not end after the key; output so far:\n" << output;
  }
  termios after{};
  ASSERT_EQ(0, tcgetattr(slave, &after));
  close(slave);
  while (Clock::now() < deadline && read_available(master, output, 50)) {
  }
  close(master);
  std::string errors;
  char buffer[4096];
  for (ssize_t got; (got = read(error_pipe[0], buffer, sizeof buffer)) > 0;) {
    errors.append(buffer, static_cast<std::size_t>(got));
  }
  close(error_pipe[0]);

  EXPECT_TRUE(same_mode(before, after)) << "the terminal mode was not restored";
  EXPECT_GT(output.size(), first_part);
  // The key is not echoed: the second page follows the prompt directly.
  testing_support::expect_help_screen(output);
  EXPECT_EQ("", errors);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
