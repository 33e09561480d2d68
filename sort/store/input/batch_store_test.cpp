#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sort/store/input/input_phase.h"
#include "tests/input_phase_run.h"
#include "tests/line_block_seam.h"
#include "tests/memory_streams.h"
#include "tests/run_record.h"
#include "tests/scripted_stream.h"

namespace {

using Outcome = testing_support::InputPhaseOutcome;

// Runs the input phase over `input` with the options of `arguments`, in a block of
// `block_size` bytes: with the one-line reader when `pool` is null, else in parallel.
Outcome run_input(const std::string& input, const std::vector<std::string>& arguments,
                  std::int64_t block_size, sort::WorkPool* pool,
                  const sort::InputTuning& tuning = {}, bool wide = false,
                  std::int64_t narrow_limit = sort::kLargestNarrowOffset) {
  std::vector<std::string> texts(arguments);
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  return testing_support::run_input_phase(static_cast<int>(argv.size()), argv.data(), input,
                                          block_size, pool, tuning, wide, narrow_limit);
}

// Random inputs of the shapes that matter to the reader: short and empty lines, lines around
// the 134-character limit and far beyond it, blank lines (a leading space or tab), carriage
// returns, zero bytes, high bytes, now and then a Ctrl-Z, with or without a last line feed.
std::string random_input(std::mt19937& random, std::size_t lines) {
  static const char kLetters[] = "abcxyzABCXYZ0129 :-./";
  std::string input;
  for (std::size_t i = 0; i < lines; ++i) {
    std::size_t length = 0;
    switch (random() % 8) {
      case 0:
        length = 0;
        break;
      case 1:
        length = 128 + random() % 12;
        break;  // around the limit
      case 2:
        length = random() % 400;
        break;  // often too long
      default:
        length = 1 + random() % 40;
        break;
    }
    if (random() % 6 == 0) input.push_back(random() % 2 == 0 ? ' ' : '\t');
    for (std::size_t n = 0; n < length; ++n) {
      switch (random() % 60) {
        case 0:
          input.push_back('\r');
          break;
        case 1:
          input.push_back('\0');
          break;
        case 2:
          input.push_back('\xE4');
          break;
        case 3:
          input.push_back(' ');
          break;
        default:
          input.push_back(kLetters[random() % (sizeof kLetters - 1)]);
          break;
      }
    }
    if (random() % 10 == 0) input.push_back('\r');
    input.push_back('\n');
  }
  if (random() % 3 == 0 && !input.empty()) input.pop_back();  // no line feed at the end
  if (random() % 4 == 0 && !input.empty()) {
    input.insert(input.begin() + static_cast<std::ptrdiff_t>(random() % input.size()), '\x1A');
  }
  return input;
}

// Option sets of both modes; some make the composite too long for lines with long words only.
const std::vector<std::vector<std::string>> kArgumentSets = {
    {},
    {"/C"},
    {"/+3"},
    {"/+2", "/+9"},
    {"/12", "/J"},
    {"/+3", "/8", "/L"},
    {"/R"},
    {"/$2.3", "/$1"},
    {"/N3.12"},
    {"/D2", "/T3"},
    {"/$1.60", "/$2.60"},
    {"/$2.20", "/$1.20", "/R2", "/C1"},
    {"/O4.1"},
    {"/O400.1"},
};

// Tunings that put batch, piece and part boundaries everywhere: inside lines, next to a
// carriage return or a Ctrl-Z, right behind a line feed.
sort::InputTuning random_tuning(std::mt19937& random) {
  static const std::size_t kBatches[] = {1, 2, 7, 64, 133, 134, 135, 300, 4096, 1 << 20};
  static const std::size_t kPieces[] = {1, 3, 50, 1000, 1 << 19};
  static const std::size_t kParts[] = {1, 16, 200, 1 << 16};
  sort::InputTuning tuning;
  tuning.read.batch_bytes = kBatches[random() % std::size(kBatches)];
  tuning.read.piece_bytes = kPieces[random() % std::size(kPieces)];
  tuning.part_bytes = kParts[random() % std::size(kParts)];
  return tuning;
}

TEST(BatchStoreTest, SameStoreAndMessagesAsTheOneLineReader) {
  std::mt19937 random(20261222);
  sort::WorkPool pools[] = {sort::WorkPool(1), sort::WorkPool(2), sort::WorkPool(5)};
  int stopped = 0;
  for (int round = 0; round < 600; ++round) {
    const std::string input = random_input(random, random() % 300);
    const std::vector<std::string>& arguments = kArgumentSets[random() % kArgumentSets.size()];
    // From too small for one line to room for everything: each limit falls at a random line.
    const std::int64_t block_size = 200 + static_cast<std::int64_t>(random() % 60000);
    const Outcome expected = run_input(input, arguments, block_size, nullptr);
    stopped += expected.stop_flag != 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const sort::InputTuning tuning = random_tuning(random);
      sort::WorkPool& pool = pools[random() % std::size(pools)];
      SCOPED_TRACE("round " + std::to_string(round) + ", block " + std::to_string(block_size) +
                   ", batch " + std::to_string(tuning.read.batch_bytes) + ", piece " +
                   std::to_string(tuning.read.piece_bytes) + ", part " +
                   std::to_string(tuning.part_bytes) + ", threads " +
                   std::to_string(pool.threads()));
      ASSERT_EQ(expected, run_input(input, arguments, block_size, &pool, tuning));
    }
  }
  // Both kinds of run were met often: those that store everything and those stopped early.
  EXPECT_GT(stopped, 100);
  EXPECT_LT(stopped, 500);
}

TEST(BatchStoreTest, SameStoreAndMessagesFromAStreamInReadsOfAnySize) {
  // A pipe gives its bytes in reads of any size, and a batch is what has arrived: every
  // boundary between reads falls everywhere, with and without a reading thread.
  std::mt19937 random(20261225);
  sort::WorkPool pools[] = {sort::WorkPool(1), sort::WorkPool(2), sort::WorkPool(5)};
  static const std::size_t kReads[] = {1, 2, 7, 133, 134, 135, 300, 4096, 1 << 16};
  for (int round = 0; round < 300; ++round) {
    const std::string input = random_input(random, random() % 300);
    const std::vector<std::string>& arguments = kArgumentSets[random() % kArgumentSets.size()];
    const std::int64_t block_size = 200 + static_cast<std::int64_t>(random() % 60000);
    const Outcome expected = run_input(input, arguments, block_size, nullptr);
    sort::InputTuning tuning = random_tuning(random);
    tuning.read.stream_batch_bytes = kReads[random() % std::size(kReads)];
    const std::size_t read = kReads[random() % std::size(kReads)];
    sort::WorkPool& pool = pools[random() % std::size(pools)];
    SCOPED_TRACE("round " + std::to_string(round) + ", reads of " + std::to_string(read) +
                 ", buffers of " + std::to_string(tuning.read.stream_batch_bytes) + ", part " +
                 std::to_string(tuning.part_bytes) + ", threads " + std::to_string(pool.threads()));
    std::vector<std::string> texts(arguments);
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    platform::TextInput stream = testing_support::scripted_input(input, read);
    ASSERT_EQ(expected,
              testing_support::run_input_phase_on(static_cast<int>(argv.size()), argv.data(),
                                                  stream, block_size, &pool, tuning));
  }
}

TEST(BatchStoreTest, WideEntriesHoldTheSameOffsets) {
  std::mt19937 random(64);
  sort::WorkPool pool(3);
  for (int round = 0; round < 100; ++round) {
    const std::string input = random_input(random, random() % 300);
    const std::vector<std::string>& arguments = kArgumentSets[random() % kArgumentSets.size()];
    const std::int64_t block_size = 200 + static_cast<std::int64_t>(random() % 60000);
    const sort::InputTuning tuning = random_tuning(random);
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome narrow = run_input(input, arguments, block_size, nullptr);
    EXPECT_EQ(narrow, run_input(input, arguments, block_size, nullptr, {}, true));
    EXPECT_EQ(narrow, run_input(input, arguments, block_size, &pool, tuning, true));
    // Narrow at first, wide from a random offset on: the pairs moved keep their values.
    const std::int64_t limit = static_cast<std::int64_t>(random() % 20000);
    EXPECT_EQ(narrow, run_input(input, arguments, block_size, nullptr, {}, false, limit));
    EXPECT_EQ(narrow, run_input(input, arguments, block_size, &pool, tuning, false, limit));
    sort::WorkPool alone(1);
    EXPECT_EQ(narrow, run_input(input, arguments, block_size, &alone, tuning, false, limit));
  }
}

// The block that the reads of a scripted stream look at, and whether one of them found lines
// stored beyond what was made usable. A stream is read between batches, each read when the
// batch before is stored: each time, everything written must lie in what was made usable.
const sort::LineBlock* watched_block = nullptr;
bool found_uncovered = false;

std::ptrdiff_t read_watching_the_block(int fd, char* buffer, std::size_t size, int& error) {
  if (watched_block != nullptr) {
    const auto block = testing_support::block_figures(*watched_block);
    if (block.table_usable < 4 * block.entry_count || block.space_usable < block.next_free) {
      found_uncovered = true;
    }
  }
  return testing_support::scripted_read(fd, buffer, size, error);
}

TEST(BatchStoreTest, BlockIsMadeUsableAheadOfEveryWrite) {
  // A claimed block is backed part by part: whatever was written lies in what was made
  // usable, and nothing beyond the block was asked for.
  const auto check = [](platform::TextInput& input, std::int64_t budget, int threads, bool parallel,
                        const sort::InputTuning& tuning) {
    std::string output_text, error_text;
    platform::TextOutput output = testing_support::output_to_text(output_text);
    platform::TextOutput errors = testing_support::output_to_text(error_text);
    testing_support::RunRecord record({}, sort::Console{&output, &errors, &input}, threads);
    record.plan.budget = budget;
    record.plan.input = tuning;
    sort::LineStore store;
    store.reader.input = &input;
    ASSERT_TRUE(sort::set_up_line_store(store, record.run));
    watched_block = &store.block;
    if (parallel) {
      sort::read_input(store, record.run);
    } else {
      sort::read_all_lines(store, record.run);
    }
    watched_block = nullptr;
    const auto block = testing_support::block_figures(store.block);
    EXPECT_FALSE(store.block.commit_failed());
    EXPECT_GE(block.space_usable, block.next_free);
    EXPECT_LE(block.space_usable, std::max<std::int64_t>(block.string_space_size, 0));
    EXPECT_GE(block.table_usable, 4 * block.entry_count);
    EXPECT_LE(block.table_usable, 4 * block.table_capacity);
    sort::release_line_store(store);
  };
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    const std::string input = random_input(random, random() % 3000);
    for (const int threads : {1, 4}) {
      for (bool parallel : {false, true}) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::int64_t budget = 2000 + static_cast<std::int64_t>(random() % 400000);
        platform::TextInput text_input = testing_support::input_from_text(input);
        check(text_input, budget, threads, parallel, random_tuning(random));
      }
    }
  }
  // Empty lines, a line for every byte, from a stream in one read: the batch is stored as one
  // part, whose pairs reach past the table's first step (16,384 entries) though half of them
  // would not.
  for (const std::size_t lines : {std::size_t{9000}, std::size_t{16000}}) {
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(lines) + " empty lines, " + std::to_string(threads) + " threads");
      platform::TextInput stream = testing_support::scripted_input(std::string(lines, '\n'), lines,
                                                                   false, read_watching_the_block);
      found_uncovered = false;
      check(stream, std::int64_t{4} << 20, threads, true, {});
      EXPECT_FALSE(found_uncovered) << "lines were stored beyond what was made usable";
    }
  }
}

TEST(BatchStoreTest, EachMessageAtTheSameLine) {
  // Lines of 20 characters; one message tripped at line 700 of 1000 in each case.
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += std::string(19, static_cast<char>('a' + i % 26)) + "\n";
  std::string too_long = lines;
  too_long.insert(699 * 20, std::string(200, 'q'));
  std::string composite = lines;
  composite.insert(699 * 20, std::string(80, 'w') + " ");
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> arguments;
    std::int64_t block_size;
    const char* message;
  };
  const Case cases[] = {
      {"line too long", too_long, {}, 1 << 20, "\nLINE TOO LONG"},
      {"composite", composite, {"/$1.60", "/$2.60"}, 1 << 20, "COMPOSITE"},
      // Lines of 20 + 20 bytes in 28,182 bytes of string space: the 699th finds fewer than 271
      // bytes free.
      {"string space", lines, {"/O9.9"}, 36230, "STRING SPACE"},
      {"table", lines, {}, 1399 * 85, "TABLE ENTRIES"},
  };
  sort::WorkPool pool(4);
  sort::InputTuning tuning;
  tuning.read.batch_bytes = 4096;
  tuning.part_bytes = 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome expected = run_input(c.input, c.arguments, c.block_size, nullptr);
    ASSERT_NE(std::string::npos, expected.errors.find(c.message)) << expected.errors;
    ASSERT_EQ(-1, expected.stop_flag);
    EXPECT_GE(expected.entry_count / 2, 690);
    EXPECT_LE(expected.entry_count / 2, 700);
    const Outcome parallel = run_input(c.input, c.arguments, c.block_size, &pool, tuning);
    EXPECT_EQ(expected, parallel);
    // It stopped in the batch that holds the line: the input was not all read.
    EXPECT_LT(parallel.input_taken, c.input.size());
  }
}

TEST(BatchStoreTest, InputEndsAsTheOneLineReaderSeesIt) {
  const std::string longest(133, 'x');
  const std::string limit(134, ' ');
  const std::vector<std::string> inputs = {
      "",
      "\n",
      "b\na\n",
      "b\na",
      std::string("\x1A") + "after",
      "a\r\n\r\nb\r",
      "x\x1A\ny\n",
      limit,
      limit + "\n",
      longest,
      longest + "\n",
      std::string(1000, '\0'),
      std::string(100000, '\r'),
      " " + std::string(5000, 'a'),
  };
  sort::WorkPool pool(3);
  for (const std::string& input : inputs) {
    for (std::size_t batch : {1, 5, 134, 135, 4096}) {
      SCOPED_TRACE(std::to_string(input.size()) + " bytes, batch " + std::to_string(batch));
      sort::InputTuning tuning;
      tuning.read.batch_bytes = batch;
      tuning.read.piece_bytes = 3;
      tuning.part_bytes = 1;
      EXPECT_EQ(run_input(input, {}, 1 << 20, nullptr),
                run_input(input, {}, 1 << 20, &pool, tuning));
    }
  }
}

}  // namespace
