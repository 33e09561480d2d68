#include "sort/plan/resource_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "sort/plan/memory_budget.h"

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr std::int64_t kStack = 8 * kMiB + 4096;  // a usual thread stack and its guard page

TEST(ResourcePlanTest, MemorySettingText) {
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

TEST(ResourcePlanTest, ThreadSettingText) {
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

constexpr std::int64_t kArea = 64 * kMiB;
constexpr std::int64_t kNone = INT64_MAX;

sort::MachineFacts machine_of(std::int64_t memory, std::int64_t address_space, std::int64_t data,
                              int hardware_threads = 16) {
  sort::MachineFacts machine;
  machine.memory = memory;
  machine.address_space = address_space;
  machine.data = data;
  machine.hardware_threads = hardware_threads;
  machine.stack_bytes = kStack;
  machine.area_bytes = kArea;
  return machine;
}

sort::ResourcePlan plan_for(const sort::MachineFacts& machine, const char* memory = nullptr,
                            const char* threads = nullptr) {
  sort::ResourcePlan plan;
  EXPECT_TRUE(sort::work_out_plan(memory, threads, machine, plan));
  return plan;
}

TEST(ResourcePlanTest, BudgetIsThreeQuartersOfWhatTheBuffersLeave) {
  EXPECT_EQ((1000 * kMiB - 64 * kMiB) / 4 * 3, sort::budget_for_memory(1000 * kMiB));
  // Little memory left: the buffers take an eighth of it.
  EXPECT_EQ((80 * kMiB - 10 * kMiB) / 4 * 3, sort::budget_for_memory(80 * kMiB));
  // Nothing left at all still gives a block of one byte, which refuses the first line with the
  // string-space message instead of failing the claim.
  EXPECT_EQ(sort::kSmallestBudget, sort::budget_for_memory(0));
  EXPECT_EQ(sort::kSmallestBudget, sort::budget_for_memory(-100));
  EXPECT_EQ(sort::kSmallestBudget, sort::budget_for_memory(1000));
  // No cap: a large machine's memory is the budget's.
  EXPECT_GT(sort::budget_for_memory(256 * 1024 * kMiB), 190 * 1024 * kMiB);
}

// Whether an input fits never depends on the threads: the budget is the same for every thread
// count, under every kind of bound.
TEST(ResourcePlanTest, BudgetIsTheSameForEveryThreadCount) {
  const sort::MachineFacts machines[] = {
      machine_of(190 * kMiB, kNone, kNone),              // a control group's limit
      machine_of(16 * 1024 * kMiB, 1000 * kMiB, kNone),  // an address-space limit
      machine_of(16 * 1024 * kMiB, kNone, 100 * kMiB),   // a data-size limit
      machine_of(3 * kMiB, 6 * kMiB, kNone),             // next to nothing
  };
  for (const sort::MachineFacts& machine : machines) {
    const std::int64_t left = std::min({machine.memory, machine.address_space, machine.data});
    SCOPED_TRACE(std::to_string(left) + " bytes");
    for (const char* threads : {"1", "2", "15", "256"}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(sort::budget_for_memory(left), plan_for(machine, nullptr, threads).budget);
    }
  }
}

// The threads beyond the first fit in what the address-space and data-size limits leave beside
// the block, the buffers and the sort's working memory; the memory that the block may fill
// does not bound them, since their stacks are written only a few pages deep.
TEST(ResourcePlanTest, ThreadsFitWhatIsMappedBesideTheBlock) {
  struct Case {
    const char* what;
    sort::MachineFacts machine;
    const char* memory_setting;
    const char* threads_setting;
    int threads;
  } cases[] = {
      {"no limit", machine_of(20 * 1024 * kMiB, kNone, kNone), nullptr, nullptr, 16},
      {"a tight control group", machine_of(190 * kMiB, kNone, kNone), nullptr, nullptr, 16},
      {"a tight control group, 256 wanted", machine_of(190 * kMiB, kNone, kNone), nullptr, "256",
       256},
      {"one processor", machine_of(20 * 1024 * kMiB, kNone, kNone, 1), nullptr, nullptr, 1},
      {"an address-space limit", machine_of(20 * 1024 * kMiB, 1000 * kMiB, kNone), nullptr, nullptr,
       2},
      {"an address-space limit, a budget that leaves some",
       machine_of(20 * 1024 * kMiB, 1000 * kMiB, kNone), "100000000", nullptr, 12},
      {"a data-size limit counts the stacks alone",
       machine_of(20 * 1024 * kMiB, kNone, 1000 * kMiB), "100000000", "256", 104},
      {"a budget beyond the limit", machine_of(20 * 1024 * kMiB, 1000 * kMiB, kNone), "2000000000",
       nullptr, 1},
      {"the largest budget under a limit", machine_of(20 * 1024 * kMiB, 1000 * kMiB, kNone),
       "9223372036854775807", "256", 1},
      {"the largest budget, no limit", machine_of(20 * 1024 * kMiB, kNone, kNone),
       "9223372036854775807", "256", 256},
      {"next to nothing", machine_of(3 * kMiB, 6 * kMiB, kNone), nullptr, "256", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const sort::ResourcePlan plan = plan_for(c.machine, c.memory_setting, c.threads_setting);
    EXPECT_EQ(c.threads, plan.threads);
    EXPECT_EQ(kStack, plan.thread_costs.stack_bytes);
    EXPECT_EQ(kArea, plan.thread_costs.area_bytes);
    EXPECT_EQ(plan.buffer_bytes + sort::sort_memory_for_budget(plan.budget),
              plan.thread_costs.kept_bytes);
  }
}

// Whatever is left, the run's parts together stay inside it: the block, the threads' stacks
// and areas, the buffers, and the quarter kept back. That quarter holds the sort's 32 bytes a
// line even when the block is full of lines of 47 characters (a text and a key of 48 bytes
// each).
TEST(ResourcePlanTest, TheRunStaysInsideWhatIsLeft) {
  for (std::int64_t left = 4 * kMiB; left < (std::int64_t{1} << 42); left += left / 3 + 12345) {
    for (const char* wanted : {"1", "4", "15", "256"}) {
      SCOPED_TRACE(std::to_string(left) + " bytes, " + wanted + " threads");
      const sort::ResourcePlan plan = plan_for(machine_of(kNone, left, kNone), nullptr, wanted);
      const std::int64_t budget = plan.budget;
      const std::int64_t threads = (plan.threads - 1) * (kStack + kArea);
      const std::int64_t buffers = plan.buffer_bytes;
      EXPECT_EQ(std::min(sort::kInputOutputBytes, left / 8), buffers);
      EXPECT_LE(budget + buffers + budget / 3, left);
      EXPECT_LE(budget + buffers + sort::sort_memory_for_budget(budget) + threads,
                std::max(left, sort::kSmallestBudget));
      const std::int64_t lines = (budget - 4 * (budget / 85)) / (2 * 48);
      EXPECT_LE(32 * lines, left - budget - buffers);
      EXPECT_GE(budget, left / 2);  // and most of it is the block's
    }
  }
}

// The buffers take the usual sizes where their share is whole, and smaller ones, never below a
// floor, where it is not.
TEST(ResourcePlanTest, BuffersScaleWithTheirShare) {
  const sort::InputTuning usual_input;
  const sort::OutputLayout usual_output;
  const sort::ResourcePlan large = plan_for(machine_of(64 * 1024 * kMiB, kNone, kNone));
  EXPECT_EQ(sort::kInputOutputBytes, large.buffer_bytes);
  EXPECT_EQ(usual_input.read.batch_bytes, large.input.read.batch_bytes);
  EXPECT_EQ(usual_input.read.piece_bytes, large.input.read.piece_bytes);
  EXPECT_EQ(usual_input.read.stream_batch_bytes, large.input.read.stream_batch_bytes);
  EXPECT_EQ(usual_input.batch_bytes_per_thread, large.input.batch_bytes_per_thread);
  EXPECT_EQ(usual_input.part_bytes, large.input.part_bytes);
  EXPECT_EQ(usual_output.stretch_lines, large.output.stretch_lines);
  EXPECT_EQ(usual_output.buffer_bytes, large.output.buffer_bytes);

  // A share of 16 MiB: a quarter of each.
  const sort::ResourcePlan quarter = plan_for(machine_of(128 * kMiB, kNone, kNone));
  EXPECT_EQ(16 * kMiB, quarter.buffer_bytes);
  EXPECT_EQ(usual_input.read.batch_bytes / 4, quarter.input.read.batch_bytes);
  EXPECT_EQ(usual_input.read.stream_batch_bytes / 4, quarter.input.read.stream_batch_bytes);
  EXPECT_EQ(usual_output.stretch_lines / 4, quarter.output.stretch_lines);
  EXPECT_EQ(quarter.output.stretch_lines * (sort::kLongestGatheredText + 2),
            quarter.output.buffer_bytes);

  // Next to nothing: the floors.
  const sort::ResourcePlan tiny = plan_for(machine_of(kNone, 2 * kMiB, kNone));
  EXPECT_EQ(std::size_t{64} << 10, tiny.input.read.batch_bytes);
  EXPECT_EQ(std::size_t{64} << 10, tiny.input.read.piece_bytes);
  EXPECT_EQ(std::size_t{64} << 10, tiny.input.read.stream_batch_bytes);
  EXPECT_EQ(16u, tiny.output.stretch_lines);
}

// The sort's working memory is taken without a new look at the system only where what was left
// at the start holds it beside the whole budget and the buffers, up to a small size, and never
// under a limit on what the process maps.
TEST(ResourcePlanTest, ScratchKnownOnlyWhereWhatIsLeftHoldsIt) {
  struct Case {
    const char* what;
    sort::MachineFacts machine;
    const char* memory_setting;
    std::int64_t known;
  } cases[] = {
      {"a large machine", machine_of(20 * 1024 * kMiB, kNone, kNone), nullptr,
       sort::kKnownScratchBytes},
      {"a budget that leaves 5 MiB", machine_of(100 * kMiB, kNone, kNone), "86507520", 5 * kMiB},
      {"a budget that takes all that is left", machine_of(100 * kMiB, kNone, kNone), "95000000", 0},
      {"a budget beyond what is left", machine_of(100 * kMiB, kNone, kNone), "9223372036854775807",
       0},
      {"an address-space limit", machine_of(20 * 1024 * kMiB, 1000 * kMiB, kNone), nullptr, 0},
      {"a data-size limit", machine_of(20 * 1024 * kMiB, kNone, 1000 * kMiB), nullptr, 0},
      {"no memory, the largest budget", machine_of(0, kNone, kNone), "9223372036854775807", 0},
      {"next to nothing", machine_of(3 * kMiB, kNone, kNone), nullptr,
       3 * kMiB - 3 * kMiB / 8 - sort::budget_for_memory(3 * kMiB)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const sort::ResourcePlan plan = plan_for(c.machine, c.memory_setting);
    EXPECT_EQ(c.known, plan.sort.scratch_known);
    if (plan.sort.scratch_known > 0) {
      EXPECT_LE(plan.budget + plan.buffer_bytes + plan.sort.scratch_known, c.machine.memory);
    }
  }
}

TEST(ResourcePlanTest, WorkedOutOnce) {
  const sort::MachineFacts machine = machine_of(200 * kMiB, kNone, kNone);
  sort::ResourcePlan plan;
  ASSERT_TRUE(sort::work_out_plan(nullptr, nullptr, machine, plan));
  EXPECT_EQ(16, plan.threads);
  EXPECT_EQ(sort::budget_for_memory(200 * kMiB), plan.budget);
  EXPECT_EQ(25 * kMiB, plan.buffer_bytes);

  ASSERT_TRUE(sort::work_out_plan(nullptr, "2", machine, plan));
  EXPECT_EQ(2, plan.threads);
  ASSERT_TRUE(sort::work_out_plan(nullptr, "none", machine, plan));
  EXPECT_EQ(16, plan.threads);

  // An explicit budget is taken as given, larger than what is left too.
  ASSERT_TRUE(sort::work_out_plan("5000000000", "2", machine, plan));
  EXPECT_EQ(5000000000, plan.budget);
  EXPECT_EQ(2, plan.threads);
  EXPECT_EQ(25 * kMiB, plan.buffer_bytes);

  // An invalid budget leaves the plan as they were.
  plan = sort::ResourcePlan{};
  EXPECT_FALSE(sort::work_out_plan("12k", "2", machine, plan));
  EXPECT_EQ(0, plan.budget);
  EXPECT_EQ(1, plan.threads);
  EXPECT_EQ(0, plan.buffer_bytes);
}

// A regular file shorter than one small batch is read in such batches; a longer one, and any
// input that is no regular file, in the usual ones. Only the batches change.
TEST(ResourcePlanTest, SmallFileSmallBatches) {
  sort::InputTuning usual;
  usual.read.batch_bytes = std::size_t{8} << 20;
  usual.read.stream_batch_bytes = std::size_t{1} << 20;
  usual.part_bytes = 12345;
  const auto small = static_cast<std::int64_t>(sort::kSmallFileBatchBytes);
  for (const std::int64_t file_bytes : {std::int64_t{0}, std::int64_t{418}, small - 1, small,
                                        std::int64_t{1} << 30, std::int64_t{-1}}) {
    SCOPED_TRACE(file_bytes);
    const sort::InputTuning tuning = sort::tuning_for_file(usual, file_bytes);
    const bool fits = file_bytes >= 0 && file_bytes < small;
    EXPECT_EQ(tuning.read.batch_bytes, fits ? sort::kSmallFileBatchBytes : usual.read.batch_bytes);
    EXPECT_EQ(tuning.read.stream_batch_bytes,
              fits ? sort::kSmallFileBatchBytes : usual.read.stream_batch_bytes);
    EXPECT_EQ(tuning.read.piece_bytes, usual.read.piece_bytes);
    EXPECT_EQ(tuning.part_bytes, usual.part_bytes);
  }
  // A tuning already smaller stays as it is.
  usual.read.batch_bytes = 4096;
  EXPECT_EQ(sort::tuning_for_file(usual, 10).read.batch_bytes, 4096u);
}

}  // namespace
