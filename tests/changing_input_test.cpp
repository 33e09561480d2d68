// Another process changes the file on zarix's standard input while zarix runs: the lines
// written are the lines as zarix read them. A change made once the input is read (seen here
// as the first bytes of the output arriving: the sort writes nothing before its input ended)
// changes nothing of the output; a change made while the input is read leaves each line as
// some read found it, cut at most once where a read met a new end, and never a line of zero
// bytes, an empty text or a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/input_file.h"
#include "tests/run_program.h"
#include "tests/zarix_input_runs.h"

namespace {

using testing_support::InputFile;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::zarix_run;

// Lines of 2 to 60 characters, each beginning with a lower-case letter (never blank, never
// empty), with a second white-space separated field for the field keys.
std::string plain_lines(std::mt19937& random, std::size_t bytes) {
  std::string input;
  while (input.size() < bytes) {
    input.push_back("abcdefghij"[random() % 10]);
    for (int n = 1 + static_cast<int>(random() % 59); n > 0; --n) {
      input.push_back("abcdefghXYZ 0123-"[random() % 17]);
    }
    input.push_back('\n');
  }
  return input;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// The starts of the lines of `text`.
std::vector<std::size_t> line_starts(const std::string& text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    if (text[at] == '\n') starts.push_back(at + 1);
  }
  return starts;
}

// What the test does to the file, given its path and the file's original bytes; `stop` is set
// when the run has ended (a change while reading goes on until then).
using Changer = std::function<void(const std::string& path, const std::string& bytes,
                                   std::mt19937& random, const std::atomic<bool>& stop)>;

// Keeps writing an upper-case letter over the first byte of random lines: the lines keep their
// lengths and places, each of them read with its first byte as it was or as written.
void rewrite_first_bytes(const std::string& path, const std::string& bytes, std::mt19937& random,
                         const std::atomic<bool>& stop) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) return;
  const std::vector<std::size_t> starts = line_starts(bytes);
  do {
    for (int n = 0; n < 512; ++n) {
      const char letter = static_cast<char>('A' + random() % 26);
      (void)!::pwrite(fd, &letter, 1, static_cast<off_t>(starts[random() % starts.size()]));
    }
  } while (!stop.load());
  ::close(fd);
}

void truncate_to_nothing(const std::string& path, const std::string&, std::mt19937&,
                         const std::atomic<bool>&) {
  (void)!::truncate(path.c_str(), 0);
}

// Cuts the file at a random byte, after a random pause of up to 20 ms.
void truncate_somewhere(const std::string& path, const std::string& bytes, std::mt19937& random,
                        const std::atomic<bool>&) {
  std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
  (void)!::truncate(path.c_str(), static_cast<off_t>(random() % bytes.size()));
}

void append_lines(const std::string& path, const std::string&, std::mt19937&,
                  const std::atomic<bool>&) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return;
  const std::string more(100000, 'q');
  (void)!::write(fd, more.data(), more.size());
  ::close(fd);
}

// Puts another file in the input's place; the run goes on reading the file it was given.
void replace_by_rename(const std::string& path, const std::string&, std::mt19937&,
                       const std::atomic<bool>&) {
  const std::string other = path + ".new";
  const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  const std::string replaced = "replaced\n";
  (void)!::write(fd, replaced.data(), replaced.size());
  ::close(fd);
  std::rename(other.c_str(), path.c_str());
}

// zarix on the open file `file`, with `change` applied once the first bytes of the output have
// arrived (after reading) or from the start of the run until its end (while reading).
ProgramResult run_with_change(const InputFile& file, const std::string& bytes,
                              const std::vector<std::string>& arguments, const char* threads,
                              const Changer& change, bool after_reading, unsigned seed) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  std::mt19937 random(seed);
  std::atomic<bool> stop{false};
  std::string output;
  std::thread reader([&] {
    char buffer[1 << 16];
    bool changed = false;
    for (;;) {
      const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
      if (got <= 0) break;
      if (!changed && after_reading) {
        // One round of a change that would go on until the run ends.
        const std::atomic<bool> once{true};
        change(file.path, bytes, random, once);
        changed = true;
      }
      output.append(buffer, static_cast<std::size_t>(got));
    }
  });
  std::thread changer;
  if (!after_reading) changer = std::thread([&] { change(file.path, bytes, random, stop); });
  ProgramRun run = zarix_run(arguments, {}, {std::string("ZARIX_THREADS=") + threads});
  run.input_fd = file.fd;
  run.output_fd = pipe_ends[1];
  run.patience = std::chrono::seconds(120);
  ProgramResult result = run_program(run);
  stop.store(true);
  if (changer.joinable()) changer.join();
  ::close(pipe_ends[1]);
  reader.join();
  ::close(pipe_ends[0]);
  result.output = output;
  return result;
}

// The line with its first byte left out, where a rewrite may have changed it.
std::string tail_of(const std::string& line) {
  return line.empty() ? line : line.substr(1);
}

// Every line written is a line of `bytes` with its first byte as it was or an upper-case
// letter, and every line of `bytes` is written once: the rewrites move no line end.
void expect_lines_as_rewritten(const std::string& bytes, const std::string& output) {
  std::map<std::string, long> counts;
  for (const std::string& line : lines_of(bytes)) ++counts[tail_of(line)];
  std::vector<std::string> written = lines_of(output);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ("", written.front()) << "the read that met the end";
  for (std::size_t k = 1; k < written.size(); ++k) {
    const std::string& line = written[k];
    ASSERT_FALSE(line.empty()) << "an empty line at " << k;
    EXPECT_TRUE((line[0] >= 'a' && line[0] <= 'j') || (line[0] >= 'A' && line[0] <= 'Z'));
    --counts[tail_of(line)];
  }
  for (const auto& [tail, count] : counts) ASSERT_EQ(0, count) << tail;
}

// The lines written are the first lines of `bytes`, the last of them perhaps cut where the
// file ended when it was read, and an empty line where a read met the end behind a line feed.
void expect_lines_of_a_prefix(const std::string& bytes, const std::string& output) {
  const std::vector<std::string> lines = lines_of(bytes);
  std::vector<std::string> written = lines_of(output);
  std::map<std::string, long> counts;
  for (const std::string& line : written) ++counts[line];
  // The longest run of first lines that the output holds.
  std::size_t held = 0;
  while (held < lines.size() && counts[lines[held]] > 0) --counts[lines[held++]];
  long left = 0;
  std::string cut;
  for (const auto& [line, count] : counts) {
    ASSERT_GE(count, 0);
    left += count;
    if (count > 0) cut = line;
  }
  ASSERT_LE(left, 1) << "more than one line that is not among the file's first lines";
  if (left == 1 && !cut.empty()) {
    ASSERT_LT(held, lines.size());
    EXPECT_EQ(0u, lines[held].rfind(cut, 0)) << "a line that is not the next one, cut: " << cut;
  }
}

// Window keys: each line's key is its text in upper case; the comb sort leaves them in order.
void expect_in_key_order(const std::string& output) {
  const auto key = [](std::string line) {
    for (char& c : line) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return line;
  };
  const std::vector<std::string> written = lines_of(output);
  for (std::size_t k = 1; k < written.size(); ++k) {
    ASSERT_LE(key(written[k - 1]), key(written[k])) << "out of order at line " << k;
  }
}

// What a run must write under a change: the run on the unchanged bytes; each line as some read
// found it after rewrites; the file's first lines, the last perhaps cut.
enum class Expect { kSameRun, kRewrittenLines, kFirstLines };

struct Change {
  const char* name;
  Changer apply;
  bool after_reading;
  Expect expect;
};

TEST(ChangingInputTest, TheLinesAreTheLinesAsTheyWereRead) {
  std::mt19937 random(2027);
  const std::string bytes = plain_lines(random, std::size_t{9} << 20);
  const Change changes[] = {
      {"rewritten in place after reading", rewrite_first_bytes, true, Expect::kSameRun},
      {"truncated after reading", truncate_to_nothing, true, Expect::kSameRun},
      {"extended after reading", append_lines, true, Expect::kSameRun},
      {"replaced by rename after reading", replace_by_rename, true, Expect::kSameRun},
      {"rewritten in place while reading", rewrite_first_bytes, false, Expect::kRewrittenLines},
      {"truncated while reading", truncate_somewhere, false, Expect::kFirstLines},
      {"replaced by rename while reading", replace_by_rename, false, Expect::kSameRun},
  };
  const std::vector<std::vector<std::string>> key_modes = {{}, {"/$2.3", "/$1"}};
  unsigned seed = 1;
  for (const std::vector<std::string>& arguments : key_modes) {
    const bool window_keys = arguments.empty();
    SCOPED_TRACE(window_keys ? "window keys" : "field keys");
    const ProgramResult expected = testing_support::zarix_on(arguments, bytes, -1, "1");
    ASSERT_EQ(0, expected.status);
    for (const Change& change : changes) {
      for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string(change.name) + ", " + threads + " threads");
        const InputFile file(bytes);
        ASSERT_GE(file.fd, 0);
        ASSERT_EQ(0, ::lseek(file.fd, 0, SEEK_SET));
        const ProgramResult result = run_with_change(file, bytes, arguments, threads, change.apply,
                                                     change.after_reading, seed++);
        ASSERT_EQ(0, result.signal) << "ended by a signal";
        EXPECT_EQ(0, result.status) << result.errors;
        EXPECT_EQ("", result.errors);
        if (change.expect == Expect::kSameRun) {
          EXPECT_TRUE(expected.output == result.output)
              << expected.output.size() << " bytes expected, " << result.output.size();
          continue;
        }
        if (window_keys) expect_in_key_order(result.output);
        if (change.expect == Expect::kRewrittenLines) {
          expect_lines_as_rewritten(bytes, result.output);
        } else {
          expect_lines_of_a_prefix(bytes, result.output);
        }
      }
    }
  }
}

}  // namespace
