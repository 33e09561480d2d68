// Every claim of memory beside the block may be refused: each one in turn, and every one from
// some claim on, is made to fail in a whole run, and each run writes the same bytes, messages
// and status as the run that got all it asked for. The run's plan makes the thresholds small,
// so that a few thousand lines already go through every shared path: the threaded input, the
// shared ranking and the comb's shared passes, and the gathered output.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/claim.h"
#include "platform/text_stream.h"
#include "sort/plan/resource_plan.h"
#include "sort/run/run.h"
#include "tests/line_ends.h"
#include "tests/zarix_in_process.h"

namespace {

using testing_support::Outcome;
using testing_support::run_zarix_in_process;

// The plan of a run of `threads` threads whose every shared path is taken by small inputs.
sort::ResourcePlan small_plan(int threads) {
  sort::ResourcePlan settings;
  settings.budget = std::int64_t{16} << 20;
  settings.threads = threads;
  settings.input.read.batch_bytes = 8192;
  settings.input.read.piece_bytes = 1024;
  settings.input.read.stream_batch_bytes = 4096;
  settings.input.batch_bytes_per_thread = 2048;
  settings.input.part_bytes = 256;
  settings.output.stretch_lines = 37;
  settings.output.buffer_bytes = 37 * 136;
  settings.sort.lines_per_thread = 1;
  settings.sort.shared_rank_count = 64;
  settings.sort.ranking = {32, 16, 64, 128};
  return settings;
}

// Lines of a few words: numbers, short names from a small alphabet (so that many keys are
// equal and the comb's passes run), and times.
std::string mixed_lines(std::size_t count) {
  std::mt19937 random(1789);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n)
      text.push_back("abAB"[random() % 4]);
    text.push_back(' ');
    text.append(std::to_string(random() % 500));
    text.push_back(' ');
    text.append(std::to_string(random() % 12 + 1));
    text.push_back(':');
    text.append(std::to_string(10 + random() % 50));
    text.append(random() % 2 ? "pm\n" : "am\n");
  }
  return text;
}

TEST(ClaimFallbackTest, EveryRefusedClaimWritesTheSameBytes) {
  const std::string input = mixed_lines(3000);
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int threads;
    bool room_for_threads;
  } cases[] = {
      {"window keys", {}, 4, true},
      {"window keys, descending", {"/R"}, 3, true},
      {"field keys", {"/$2", "/T3", "/$1"}, 4, true},
      {"a window of the O split", {"/O4.4", "/+3"}, 5, true},
      {"one thread", {}, 1, true},
      // Threads planned that the room refuses: the phases keep their shape, one thread runs it.
      {"field keys, no room for the threads", {"/$2", "/T3", "/$1"}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sort::ResourcePlan settings = small_plan(c.threads);
    if (!c.room_for_threads) settings.thread_costs = {8 << 20, 0, INT64_MAX};
    const std::int64_t before = platform::claims_made();
    const Outcome expected = run_zarix_in_process(c.arguments, input, settings);
    const std::int64_t claims = platform::claims_made() - before;
    ASSERT_EQ(0, expected.status) << expected.errors;
    ASSERT_GT(claims, 0) << "the sort's working memory at least is claimed";
    ASSERT_EQ("", expected.errors);
    // Claims made by other threads may come in another order from run to run; whichever the
    // n-th is, its refusal changes nothing.
    for (std::int64_t n = 1; n <= claims + 1; ++n) {
      for (const bool all_after : {false, true}) {
        SCOPED_TRACE("claim " + std::to_string(n) + (all_after ? " and every one after" : ""));
        platform::fail_claim_at(n, all_after);
        const Outcome refused = run_zarix_in_process(c.arguments, input, settings);
        platform::fail_claim_at(0);
        EXPECT_EQ(expected.status, refused.status);
        EXPECT_EQ(expected.errors, refused.errors);
        EXPECT_TRUE(expected.output == refused.output)
            << expected.output.size() << " bytes expected, " << refused.output.size() << " written";
      }
    }
  }
}

// The same with the messages that stop a run: the stop comes at the same line whatever
// was refused.
TEST(ClaimFallbackTest, RefusedClaimsKeepTheMessagesOfAStoppedRun) {
  std::string input = mixed_lines(2000);
  input += std::string(140, 'x') + "\n" + mixed_lines(500);
  const sort::ResourcePlan settings = small_plan(4);
  const std::int64_t before = platform::claims_made();
  const Outcome expected = run_zarix_in_process({"/$1", "/$2"}, input, settings);
  const std::int64_t claims = platform::claims_made() - before;
  ASSERT_EQ(1, expected.status);
  ASSERT_EQ(testing_support::line_ends("\nLINE TOO LONG"), expected.errors);
  for (std::int64_t n = 1; n <= claims + 1; ++n) {
    SCOPED_TRACE("claim " + std::to_string(n) + " and every one after");
    platform::fail_claim_at(n, true);
    const Outcome refused = run_zarix_in_process({"/$1", "/$2"}, input, settings);
    platform::fail_claim_at(0);
    EXPECT_EQ(expected, refused);
  }
}

}  // namespace
