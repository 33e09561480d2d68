#include "sort/store/input/input_phase.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/line_reader.h"
#include "platform/claim.h"
#include "platform/text_stream.h"
#include "tests/input_phase_run.h"
#include "tests/memory_streams.h"
#include "tests/scripted_stream.h"

namespace {

using Outcome = testing_support::InputPhaseOutcome;

struct Arguments {
  explicit Arguments(const std::vector<std::string>& given) : texts(given) {
    for (std::string& text : texts) pointers.push_back(text.data());
  }
  int count() const { return static_cast<int>(pointers.size()); }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

Outcome one_line_run(const std::string& input, const std::vector<std::string>& arguments,
                     std::int64_t block_size) {
  Arguments made(arguments);
  return testing_support::run_input_phase(made.count(), made.pointers.data(), input, block_size,
                                          nullptr);
}

// A run from a file read into the file copy against the one-line reader's: the lines as the
// sort and the output see them (the copy's offsets differ from those of texts written into
// string space), the accounting, the messages and the flags.
testing::AssertionResult stores_alike(const Outcome& expected, const Outcome& got) {
  if (expected.lines != got.lines) return testing::AssertionFailure() << "other lines stored";
  if (expected.entry_count != got.entry_count || expected.next_free != got.next_free) {
    return testing::AssertionFailure()
           << "entries " << got.entry_count << " against " << expected.entry_count << ", next_free "
           << got.next_free << " against " << expected.next_free;
  }
  if (expected.errors != got.errors) {
    return testing::AssertionFailure()
           << "errors '" << got.errors << "' against '" << expected.errors << "'";
  }
  if (expected.stop_flag != got.stop_flag || expected.end_of_input != got.end_of_input) {
    return testing::AssertionFailure()
           << "stop_flag " << got.stop_flag << ", end " << got.end_of_input << " against "
           << expected.stop_flag << ", " << expected.end_of_input;
  }
  return testing::AssertionSuccess();
}

Outcome stream_run(const std::string& arrived, const std::vector<std::string>& arguments,
                   std::int64_t block_size, sort::WorkPool& pool) {
  Arguments made(arguments);
  platform::TextInput input = testing_support::scripted_input(arrived, 4096, true);
  return testing_support::run_input_phase_on(made.count(), made.pointers.data(), input, block_size,
                                             &pool);
}

std::string numbered_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "line " + std::to_string(1000 + i) + "\n";
  return lines;
}

TEST(InputPhaseTest, StopsAtTheLineThatHasArrivedWhileTheWriterKeepsThePipeOpen) {
  // The bytes up to the line that stops the run have arrived; the writer has not closed the
  // pipe. The run must end with the message at once, with any number of threads.
  const std::string lines = numbered_lines(100);
  struct Case {
    const char* name;
    std::string arrived;
    std::vector<std::string> arguments;
    std::int64_t block_size;
    const char* message;
  };
  const Case cases[] = {
      {"line too long", lines + std::string(200, '0') + "\n", {}, 1 << 20, "\nLINE TOO LONG"},
      {"composite",
       lines + std::string(80, 'w') + " " + std::string(20, 'v') + "\n",
       {"/$1.60", "/$2.60"},
       1 << 20,
       "COMPOSITE"},
      // Lines of 10 + 10 bytes in 800 bytes of string space: the 27th finds fewer than 271
      // bytes free.
      {"string space", lines, {"/O4.1"}, 4000, "STRING SPACE"},
      // The 27th line is the last that fits: the message needs no line after it.
      {"string space, no line after", numbered_lines(27), {"/O4.1"}, 4000, "STRING SPACE"},
      {"table", lines, {}, 50 * 85, "TABLE ENTRIES"},
  };
  for (const Case& c : cases) {
    const Outcome expected = one_line_run(c.arrived, c.arguments, c.block_size);
    ASSERT_NE(std::string::npos, expected.errors.find(c.message)) << c.name;
    for (int threads : {1, 2, 5}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      sort::WorkPool pool(threads);
      auto run = std::async(std::launch::async,
                            [&] { return stream_run(c.arrived, c.arguments, c.block_size, pool); });
      // The wait guards against a hang only: the run ends as soon as it has taken the bytes.
      const bool ended = run.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
      if (!ended) {
        testing_support::release_script();
        run.wait();
      }
      ASSERT_TRUE(ended) << "the run waited for the writer to close the pipe";
      EXPECT_EQ(expected, run.get());
      testing_support::release_script();  // the writer closes the pipe at last
    }
  }
}

TEST(InputPhaseTest, AnInputWithBytesAlreadyTakenIsReadOnFromWhereItStands) {
  // A caller that has read from the input leaves bytes waiting in the stream's block; they
  // belong to the input, so the one-line loop reads on from there. A key taken straight from
  // the stream leaves the block empty, and the batches read on from the stream's place.
  const std::string input = numbered_lines(500);
  sort::WorkPool pool(3);
  const auto take_first_line = [](platform::TextInput& text) {
    common::LineReader reader{&text};
    std::array<char, sort::kLineBufferBytes> line;
    common::read_text_line(reader, line.data(), sort::kLineBufferBytes);
  };
  const auto take_first_byte = [](platform::TextInput& text) { platform::take_key(text); };
  struct Case {
    const char* name;
    void (*take)(platform::TextInput&);
    std::int64_t lines;  // stored, with the empty read that meets the end
  };
  const Case cases[] = {{"a line read", take_first_line, 500},
                        {"a key taken", take_first_byte, 501}};
  for (const Case& c : cases) {
    for (bool from_stream : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (from_stream ? ", stream" : ", bytes"));
      Arguments expected_arguments({});
      platform::TextInput whole = testing_support::input_from_text(input, 64);
      c.take(whole);
      const Outcome expected = testing_support::run_input_phase_on(
          0, expected_arguments.pointers.data(), whole, 1 << 20, nullptr);
      EXPECT_EQ(c.lines, expected.entry_count / 2);
      Arguments made({});
      platform::TextInput taken = from_stream ? testing_support::scripted_input(input, 1000)
                                              : testing_support::input_from_text(input, 64);
      c.take(taken);
      EXPECT_EQ(expected, testing_support::run_input_phase_on(0, made.pointers.data(), taken,
                                                              1 << 20, &pool));
    }
  }
}

TEST(InputPhaseTest, EachRefusedClaimStoresTheSameLines) {
  // Every claim of the input phase beside the block may be refused, one alone or all from one
  // on: the phase then reads with less (fewer pieces, one part, no staged keys or read ends, no
  // reading thread, the one-line loop) and stores the same lines with the same messages.
  std::string input = numbered_lines(3000);
  input += "  blank\n\nx\x1A ignored";
  const std::vector<std::vector<std::string>> argument_sets = {
      {}, {"/+3", "/8", "/L"}, {"/$2.3", "/$1"}, {"/$1.60", "/$2.80"}};
  sort::InputTuning tuning;
  tuning.read.batch_bytes = 20000;
  tuning.read.piece_bytes = 3000;
  tuning.read.stream_batch_bytes = 7000;
  tuning.part_bytes = 500;
  tuning.staged_key_bytes = 4096;
  sort::WorkPool pool(3);
  for (const std::vector<std::string>& arguments : argument_sets) {
    const Outcome expected = one_line_run(input, arguments, 1 << 20);
    for (bool from_stream : {false, true}) {
      const auto run = [&] {
        Arguments made(arguments);  // the parser changes the texts it reads
        if (!from_stream) {
          return testing_support::run_input_phase(made.count(), made.pointers.data(), input,
                                                  1 << 20, &pool, tuning);
        }
        platform::TextInput text_input = testing_support::scripted_input(input, 1000);
        return testing_support::run_input_phase_on(made.count(), made.pointers.data(), text_input,
                                                   1 << 20, &pool, tuning);
      };
      const std::int64_t before = platform::claims_made();
      ASSERT_EQ(expected, run());
      const std::int64_t claims = platform::claims_made() - before;
      ASSERT_GT(claims, 0);
      for (std::int64_t n = 1; n <= claims + 1; ++n) {
        for (bool all_after : {false, true}) {
          SCOPED_TRACE("arguments " + std::to_string(arguments.size()) + ", stream " +
                       std::to_string(from_stream) + ", claim " + std::to_string(n) +
                       (all_after ? " and after" : ""));
          platform::fail_claim_at(n, all_after);
          const Outcome got = run();
          platform::fail_claim_at(0);
          EXPECT_EQ(expected, got);
        }
      }
    }
  }
}

}  // namespace

namespace {

// A file on standard input is read into the file copy and its texts stay there; the texts,
// keys, counts and messages must be the one-line reader's, with batches, pieces and parts so
// small that every boundary falls at every byte of a few lines, and where a carriage return or
// a Ctrl-Z ends the copy part of the way in.
TEST(InputPhaseTest, FileInTheCopyStoresTheLinesOfTheOneLineReader) {
  const std::string plain = "delta\n alpha\nbravo\n\n\tcharlie\nxy\nEcho\n";
  const std::string long_line = std::string(150, 'L') + "\n";
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> arguments;
    std::int64_t block_size;
  };
  const Case cases[] = {
      {"window keys", plain + plain, {}, 4000},
      {"a window of columns", plain + plain, {"/+2"}, 4000},
      {"a zero byte in a line", std::string("ab\0c\nz\n", 7) + plain, {"/C"}, 4000},
      {"a carriage return part of the way", plain + "fox\r\ntrot\n" + plain, {}, 4000},
      {"a Ctrl-Z part of the way", plain + "fox\x1Atrot\n" + plain, {}, 4000},
      {"no line feed at the end", plain + "last", {}, 4000},
      {"a line too long", plain + long_line + plain, {}, 4000},
      {"string space full", plain + plain + plain + plain, {}, 1200},
      {"field keys, read and copied", plain + plain, {"/$1"}, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome expected = one_line_run(c.input, c.arguments, c.block_size);
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
      SCOPED_TRACE(std::to_string(bytes) + "-byte batches and parts");
      sort::InputTuning tuning;
      tuning.read.batch_bytes = bytes;
      tuning.read.copy_batch_bytes = bytes;
      tuning.read.piece_bytes = 1 + bytes / 2;
      tuning.part_bytes = bytes;
      for (const int threads : {1, 3}) {
        sort::WorkPool pool(threads);
        Arguments made(c.arguments);
        const Outcome got = testing_support::run_input_phase_on_file(
            made.count(), made.pointers.data(), c.input, c.block_size, pool, tuning);
        EXPECT_TRUE(stores_alike(expected, got));
      }
    }
  }
}

}  // namespace

namespace {

// A batch in the file copy holds the file's bytes uncleaned, and each part checks its own: where
// one holds a carriage return or a Ctrl-Z, the parts before it are stored from the copy and the
// file is read again and cleaned from that part's first byte on. The byte is put at every place of
// three batches of 16 parts each (the first byte, a part's first and last byte, a batch's first and
// last byte, the last byte of the file), into inputs where a message or a limit falls before it, at
// it or after it: the lines, messages and flags must be the one-line reader's. A copy that ended a
// part too late would store a carriage return in a line, and one that ended a part too early or
// read on from the wrong byte would lose lines or store them twice.
TEST(InputPhaseTest, CopyEndsAtThePartThatHoldsACarriageReturnOrACtrlZ) {
  std::string lines;
  for (int i = 0; lines.size() < 12000; ++i) {
    lines += i % 9 == 4 ? " \n" : "line " + std::to_string(i) + std::string(i % 37, '-') + "\n";
  }
  // The largest block too small for them all: the last part might not fit, and goes through the
  // loop's own steps, which store all its lines and then find no room for a read after them.
  const auto too_small_for_all = [&](const std::vector<std::string>& arguments) {
    std::int64_t too_small = 1000;
    std::int64_t holds_all = 1 << 20;
    while (holds_all - too_small > 1) {
      const std::int64_t middle = (too_small + holds_all) / 2;
      (one_line_run(lines, arguments, middle).errors.empty() ? holds_all : too_small) = middle;
    }
    EXPECT_EQ(one_line_run(lines, arguments, holds_all).entry_count,
              one_line_run(lines, arguments, too_small).entry_count + 2);
    return too_small;
  };
  // 134 characters, 133 once the carriage return is dropped: too long only as it is in the file.
  const std::string limit_line = std::string(70, 'k') + "\r" + std::string(63, 'k') + "\n";
  const std::size_t at_5000 = lines.find('\n', 5000) + 1;
  const std::size_t at_6000 = lines.find('\n', 6000) + 1;
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> arguments;
    std::int64_t block_size;
    const char* message;  // what the run ends with, without the byte put in
  };
  const Case cases[] = {
      {"plain lines", lines, {}, 1 << 20, ""},
      {"no line feed at the end", lines.substr(0, lines.size() - 1), {}, 1 << 20, ""},
      {"a line too long in the second batch",
       lines.substr(0, at_5000) + std::string(300, 'q') + "\n" + lines.substr(at_5000),
       {},
       1 << 20,
       "LINE TOO LONG"},
      {"a line at the limit only with its carriage return",
       lines.substr(0, at_6000) + limit_line + lines.substr(at_6000),
       {},
       1 << 20,
       ""},
      {"the table runs out in the second batch", lines, {}, 7000, "TABLE ENTRIES"},
      {"the table runs out after the last line", lines, {}, too_small_for_all({}), "TABLE ENTRIES"},
      {"string space runs out in the second batch", lines, {"/O1.9"}, 15000, "STRING SPACE"},
      {"string space runs out after the last line",
       lines,
       {"/O1.9"},
       too_small_for_all({"/O1.9"}),
       "STRING SPACE"},
  };
  sort::InputTuning tuning;
  tuning.read.copy_batch_bytes = 4096;
  tuning.read.batch_bytes = 4096;
  tuning.read.piece_bytes = 1000;
  tuning.part_bytes = 256;
  sort::WorkPool pools[] = {sort::WorkPool(1), sort::WorkPool(2), sort::WorkPool(3)};
  for (const Case& c : cases) {
    const Outcome plain = one_line_run(c.input, c.arguments, c.block_size);
    ASSERT_NE(std::string::npos, plain.errors.find(c.message)) << c.name;
    ASSERT_EQ(*c.message == '\0', plain.errors.empty()) << c.name;
    std::vector<std::size_t> places = {0, 1, 4095, 4096, 4097, 8191, 8192, c.input.size() - 1};
    for (std::size_t at = 3; at < c.input.size(); at += 89) places.push_back(at);
    for (const char byte : {'\r', '\x1A'}) {
      for (const std::size_t at : places) {
        std::string input = c.input;
        input.insert(at, 1, byte);
        const Outcome expected = one_line_run(input, c.arguments, c.block_size);
        for (sort::WorkPool& pool : pools) {
          SCOPED_TRACE(std::string(c.name) + (byte == '\r' ? ", a carriage return" : ", a Ctrl-Z") +
                       " at " + std::to_string(at) + ", " + std::to_string(pool.threads()) +
                       " threads");
          Arguments made(c.arguments);
          const Outcome got = testing_support::run_input_phase_on_file(
              made.count(), made.pointers.data(), input, c.block_size, pool, tuning);
          ASSERT_TRUE(stores_alike(expected, got));
        }
      }
    }
  }
}

}  // namespace
