#include "sort/run/run_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "sort/run/memory_budget.h"

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr std::int64_t kStack = 8 * kMiB + 4096;  // a usual thread stack and its guard page

TEST(RunSettingsTest, MemorySettingText) {
  struct Case {
    const char* text;
    bool valid;
    std::int64_t budget;
  } cases[] = {
      {"1025", true, 1025},
      {"2147483647", true, 2147483647},
      {"2147483648", sizeof(void*) >= 8, 2147483648},
      {"9223372036854775807", sizeof(void*) >= 8, INT64_MAX},
      {"00002000", true, 2000},
      {"9223372036854775808", false, 0},
      {"99999999999999999999999", false, 0},
      {"1024", false, 0},
      {"0", false, 0},
      {"", false, 0},
      {"12k", false, 0},
      {"-5", false, 0},
      {"+5000", false, 0},
      {" 5000", false, 0},
      {"5000 ", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::int64_t budget = -1;
    EXPECT_EQ(c.valid, sort::parse_memory_setting(c.text, budget));
    EXPECT_EQ(c.valid ? c.budget : -1, budget);
  }
}

TEST(RunSettingsTest, ThreadSettingText) {
  struct Case {
    const char* text;
    int threads;
  } cases[] = {
      {nullptr, 12},
      {"1", 1},
      {"4", 4},
      {"256", 256},
      {"0256", 256},
      {"257", 12},
      {"0", 12},
      {"", 12},
      {"-4", 12},
      {"4x", 12},
      {" 4", 12},
      {"many", 12},
      {"99999999999999999999", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "not set" : c.text);
    EXPECT_EQ(c.threads, sort::thread_setting(c.text, 12));
  }
  // The machine's count is kept within 1 to 256 too.
  EXPECT_EQ(1, sort::thread_setting(nullptr, 0));
  EXPECT_EQ(256, sort::thread_setting(nullptr, 1000));
  EXPECT_EQ(3, sort::thread_setting("3", 1000));
}

TEST(RunSettingsTest, ThreadsWhoseStacksFitAnEighthOfTheRoom) {
  struct Case {
    std::int64_t room;
    int wanted;
    int threads;
  } cases[] = {
      {64 * 1024 * kMiB, 16, 16},  // plenty of room
      {200 * kMiB, 16, 4},         // 25 MiB for stacks: three workers beside the caller
      {1000 * kMiB, 20, 16},       // 125 MiB: fifteen workers
      {64 * kMiB, 16, 1},          // no room for one more stack
      {0, 16, 1},
      {-5, 16, 1},
      {200 * kMiB, 1, 1},
      {200 * kMiB, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.room) + " bytes, " + std::to_string(c.wanted) + " wanted");
    EXPECT_EQ(c.threads, sort::threads_for_room(c.wanted, c.room, kStack));
  }
}

TEST(RunSettingsTest, BudgetIsThreeQuartersOfWhatStacksAndBuffersLeave) {
  EXPECT_EQ((1000 * kMiB - 14 * kStack - 64 * kMiB) / 4 * 3,
            sort::budget_for_room(1000 * kMiB, 15, kStack));
  // A small room: the buffers take an eighth of it.
  EXPECT_EQ((80 * kMiB - 10 * kMiB) / 4 * 3, sort::budget_for_room(80 * kMiB, 1, kStack));
  // No room at all still gives a block of one byte, which refuses the first line with the
  // string-space message instead of failing the claim.
  EXPECT_EQ(sort::kSmallestBudget, sort::budget_for_room(0, 1, kStack));
  EXPECT_EQ(sort::kSmallestBudget, sort::budget_for_room(-100, 4, kStack));
  EXPECT_EQ(sort::kSmallestBudget, sort::budget_for_room(1000, 256, kStack));
  // No cap: a large machine's memory is the budget's.
  EXPECT_GT(sort::budget_for_room(256 * 1024 * kMiB, 16, kStack), 190 * 1024 * kMiB);
  // The stacks never count for more than the room itself.
  EXPECT_EQ(sort::kSmallestBudget, sort::budget_for_room(INT64_MAX / 2, 256, INT64_MAX));
}

// Whatever the room, the run's parts together stay inside it: the block, the threads' stacks,
// the buffers, and the quarter kept back. That quarter holds the sort's 32 bytes a line even
// when the block is full of lines of 47 characters (a text and a key of 48 bytes each).
TEST(RunSettingsTest, TheRunStaysInsideTheRoom) {
  for (std::int64_t room = 4 * kMiB; room < (std::int64_t{1} << 42); room += room / 3 + 12345) {
    for (int wanted : {1, 4, 15, 256}) {
      SCOPED_TRACE(std::to_string(room) + " bytes, " + std::to_string(wanted) + " threads");
      const int threads = sort::threads_for_room(wanted, room, kStack);
      const std::int64_t budget = sort::budget_for_room(room, threads, kStack);
      const std::int64_t stacks = (threads - 1) * kStack;
      const std::int64_t buffers = sort::buffers_for_room(room);
      EXPECT_EQ(std::min(sort::kInputOutputBytes, room / 8), buffers);
      EXPECT_LE(stacks, room / 8);
      EXPECT_LE(budget + stacks + buffers + budget / 3, room);
      const std::int64_t lines = (budget - 4 * (budget / 85)) / (2 * 48);
      EXPECT_LE(32 * lines, room - budget - stacks - buffers);
      EXPECT_GE(budget, room / 2);  // and most of it is the block's
    }
  }
}

TEST(RunSettingsTest, WorkedOutOnce) {
  sort::MachineFacts machine;
  machine.room = 200 * kMiB;
  machine.hardware_threads = 16;
  machine.stack_bytes = kStack;

  // The default budget shares the room; a tight room allows fewer threads.
  sort::RunSettings settings;
  ASSERT_TRUE(sort::work_out_settings(nullptr, nullptr, machine, settings));
  EXPECT_EQ(4, settings.threads);
  EXPECT_EQ(sort::budget_for_room(machine.room, 4, kStack), settings.budget);
  EXPECT_EQ(25 * kMiB, settings.buffer_bytes);

  // ZARIX_THREADS is bounded by the room as well.
  ASSERT_TRUE(sort::work_out_settings(nullptr, "2", machine, settings));
  EXPECT_EQ(2, settings.threads);
  ASSERT_TRUE(sort::work_out_settings(nullptr, "200", machine, settings));
  EXPECT_EQ(4, settings.threads);
  ASSERT_TRUE(sort::work_out_settings(nullptr, "none", machine, settings));
  EXPECT_EQ(4, settings.threads);

  // An explicit budget is taken as given, larger than the room too.
  ASSERT_TRUE(sort::work_out_settings("5000000000", "2", machine, settings));
  EXPECT_EQ(5000000000, settings.budget);
  EXPECT_EQ(2, settings.threads);
  EXPECT_EQ(25 * kMiB, settings.buffer_bytes);
  machine.room = 64 * 1024 * kMiB;
  ASSERT_TRUE(sort::work_out_settings(nullptr, nullptr, machine, settings));
  EXPECT_EQ(sort::kInputOutputBytes, settings.buffer_bytes);
  EXPECT_EQ(16, settings.threads);

  // An invalid budget leaves the settings as they were.
  settings = sort::RunSettings{};
  EXPECT_FALSE(sort::work_out_settings("12k", "2", machine, settings));
  EXPECT_EQ(0, settings.budget);
  EXPECT_EQ(1, settings.threads);
  EXPECT_EQ(0, settings.buffer_bytes);
}

}  // namespace
