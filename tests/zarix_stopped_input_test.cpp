// A message that stops zarix ends the run at once, though its input has not ended and more of
// it keeps coming: a line too long typed on a terminal that stays open, and a pipe whose writer
// writes for as long as the pipe is open. The run ends with the message and status 1, without
// waiting for an end of input that never comes.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/random_lines.h"
#include "tests/run_program.h"

namespace {

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::zarix_run;

// Only a guard against a run that waits for the end of its input, not a measure of speed.
constexpr std::chrono::seconds kPatience{60};

// A terminal that stays open is a POSIX pseudo-terminal here; Windows has none to give a
// program as its standard input.
#ifndef _WIN32
TEST(ZarixStoppedInputTest, LineTooLongOnATerminalEndsTheRunWhileTheTerminalStaysOpen) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, grantpt(master));
  ASSERT_EQ(0, unlockpt(master));
  const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    // One line typed, longer than a line may be; the terminal stays open behind it.
    const std::string typed = "short\n" + std::string(140, 't') + "\n";
    ASSERT_EQ(static_cast<ssize_t>(typed.size()), ::write(master, typed.data(), typed.size()));
    ProgramRun run = zarix_run({}, {}, {std::string("ZARIX_THREADS=") + threads});
    run.input_fd = slave;
    run.patience = kPatience;
    const ProgramResult result = run_program(run);
    EXPECT_FALSE(result.timed_out) << "zarix waited for more of the terminal's input";
    EXPECT_EQ("\nLINE TOO LONG", result.errors);
    EXPECT_EQ("", result.output);
    EXPECT_EQ(1, result.status);
    ::tcflush(slave, TCIOFLUSH);  // what the run left unread
    char echoed[4096];
    while (::fcntl(master, F_SETFL, O_NONBLOCK) == 0 && ::read(master, echoed, sizeof echoed) > 0) {
    }
  }
  ::close(slave);
  ::close(master);
}

// A terminal is read as it is typed, a line at a time: a run that a line stops takes nothing
// typed after that line, which stays on the terminal for the program that reads it next; so
// too after more lines than fill the buffers in which a pipe is read ahead.
TEST(ZarixStoppedInputTest, WhatIsTypedAfterTheStoppingLineStaysOnTheTerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, grantpt(master));
  ASSERT_EQ(0, unlockpt(master));
  const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  // Typed lines are not echoed here: no one reads the echo.
  termios settings{};
  ASSERT_EQ(0, ::tcgetattr(slave, &settings));
  settings.c_lflag &= static_cast<tcflag_t>(~ECHO);
  ASSERT_EQ(0, ::tcsetattr(slave, TCSANOW, &settings));
  std::string typed;
  for (int line = 0; line < 20000; ++line) {
    typed += "line " + std::to_string(100000 + line) + std::string(50, 'y') + "\n";
  }
  const std::string after = "left for the next program\n";
  typed += std::string(140, 't') + "\n" + after;
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    // The lines are typed while zarix reads them: the terminal holds only a few at a time.
    std::atomic<bool> run_over{false};
    std::thread typist([&] {
      std::size_t at = 0;
      pollfd room{master, POLLOUT, 0};
      while (at < typed.size() && !run_over.load()) {
        if (::poll(&room, 1, 100) <= 0) continue;
        const ssize_t put =
            ::write(master, typed.data() + at, std::min<std::size_t>(typed.size() - at, 4096));
        if (put > 0) at += static_cast<std::size_t>(put);
      }
    });
    ProgramRun run = zarix_run({}, {}, {std::string("ZARIX_THREADS=") + threads});
    run.input_fd = slave;
    run.patience = kPatience;
    const ProgramResult result = run_program(run);
    run_over.store(true);
    typist.join();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ("\nLINE TOO LONG", result.errors);
    EXPECT_EQ("", result.output);
    EXPECT_EQ(1, result.status);
    // What the run left unread.
    std::string left;
    const int flags = ::fcntl(slave, F_GETFL);
    ::fcntl(slave, F_SETFL, flags | O_NONBLOCK);
    char bytes[4096];
    for (ssize_t got; (got = ::read(slave, bytes, sizeof bytes)) > 0;) {
      left.append(bytes, static_cast<std::size_t>(got));
    }
    ::fcntl(slave, F_SETFL, flags);
    EXPECT_EQ(after, left);
  }
  ::close(slave);
  ::close(master);
}
#endif

std::string random_lines(std::mt19937& random, std::size_t bytes) {
  return testing_support::plain_random_lines(random, bytes, 70);
}

TEST(ZarixStoppedInputTest, StoppedRunOnAPipeThatKeepsComingEndsAtOnce) {
  std::mt19937 random(4242);
  const std::string lines = random_lines(random, std::size_t{12} << 20);
  const auto with_line_at = [&](std::size_t at, const std::string& line) {
    std::string text = lines;
    text.insert(at == 0 ? 0 : text.find('\n', at) + 1, line + "\n");
    return text;
  };
  struct Case {
    const char* name;
    std::string input;  // what the writer writes over and over
    std::vector<std::string> arguments;
    std::string memory;
    const char* message;  // part of what the run writes to the error stream
  };
  const std::vector<Case> cases = {
      {"a line too long first", with_line_at(0, std::string(200, 'q')), {}, "", "LINE TOO LONG"},
      {"a line too long at 7 MB",
       with_line_at(std::size_t{7} << 20, std::string(200, 'q')),
       {"/$2", "/$1"},
       "",
       "LINE TOO LONG"},
      {"string space full at about 3 MB", lines, {"/O5.5"}, "12000000", "STRING SPACE"},
      {"table full early", lines, {}, "4000000", "TABLE ENTRIES"},
      {"a composite too long at 3 MB",
       with_line_at(std::size_t{3} << 20, std::string(70, 'w') + " x"),
       {"/$1.60", "/$2.72"},
       "",
       "COMPOSITE"},
  };
  for (const Case& c : cases) {
    for (const char* threads : {"1", "2", "4", "15"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + threads + " threads");
      ProgramRun run = zarix_run(c.arguments, c.input, {std::string("ZARIX_THREADS=") + threads});
      if (!c.memory.empty()) run.environment.push_back("ZARIX_MEMORY=" + c.memory);
      run.patience = kPatience;
      // The same bytes once, from a pipe whose writer closes it.
      const ProgramResult once = run_program(run);
      ASSERT_FALSE(once.timed_out);
      EXPECT_NE(std::string::npos, once.errors.find(c.message)) << once.errors;
      EXPECT_EQ(1, once.status);
      // The writer writes until the pipe is closed: the run is stopped in the first copy.
      run.input_repeat = std::numeric_limits<std::size_t>::max() / c.input.size();
      const ProgramResult endless = run_program(run);
      ASSERT_FALSE(endless.timed_out) << "zarix went on reading after the message";
      EXPECT_EQ(once.errors, endless.errors);
      EXPECT_TRUE(once.output == endless.output);
      EXPECT_EQ(0, endless.signal);
      EXPECT_EQ(1, endless.status);
    }
  }
}

}  // namespace
