#include "platform/memory_limits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::kNoLimit;

// 64 bits wide, so that products such as 500 * kMiB are computed in 64 bits too.
constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// The tighter of the figures that count what is mapped (a thread's stack counts there).
std::int64_t tightest_mapping(const platform::MemoryLimits& figures) {
  return std::min(figures.address_space, figures.data);
}

// The tightest of the five figures: what one block that is reserved and then written can take.
std::int64_t tightest(const platform::MemoryLimits& figures) {
  return std::min(platform::tightest_memory(figures), tightest_mapping(figures));
}

// A directory of its own for one test, holding a process tree (proc/) and a control-group
// tree (cgroup/); removed at the end.
class FixtureTree {
 public:
  FixtureTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "limits-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X's, so it needs a writable copy of the
    // pattern that ends in a zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) root_ = name.data();
    std::filesystem::create_directories(proc());
    std::filesystem::create_directories(cgroup());
  }
  ~FixtureTree() {
    // With an error code, a removal that fails is not thrown as an exception, which would end the
    // program if it left a destructor.
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  std::string proc() const { return root_ + "/proc"; }
  std::string cgroup() const { return root_ + "/cgroup"; }

  // Writes `text` to the file at `path` below the fixture's root, making its directories.
  void write(const std::string& path, const std::string& text) const {
    const std::filesystem::path file = root_ + "/" + path;
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before anything reads it. No line feed is added: some cases need a last line without
    // one.
    std::ofstream(file) << text;
  }

  platform::MemoryLimits read(const platform::ProcessLimits& limits = {}) const {
    return platform::read_memory_limits(proc().c_str(), cgroup().c_str(), limits);
  }

 private:
  std::string root_;
};

// The counts are in kB, as in the system's file: status_file(20000, 3000) stands for 20480000
// bytes of address space and 3072000 bytes of data. Tabs and blanks stand before the counts, and
// rows that are not asked for stand around them.
std::string status_file(std::int64_t size_kb, std::int64_t data_kb) {
  return "Name:\tzarix\nVmPeak:\t  999999 kB\nVmSize:\t  " + std::to_string(size_kb) +
         " kB\nVmLck:\t       0 kB\nVmData:\t  " + std::to_string(data_kb) +
         " kB\nVmStk:\t     132 kB\n";
}

TEST(MemoryLimitsTest, NothingToReadSetsNoBound) {
  FixtureTree tree;
  const platform::MemoryLimits figures = tree.read();
  EXPECT_EQ(kNoLimit, figures.available);
  EXPECT_EQ(kNoLimit, figures.address_space);
  EXPECT_EQ(kNoLimit, figures.data);
  EXPECT_EQ(kNoLimit, figures.control_group);
  EXPECT_EQ(kNoLimit, figures.commit);
  EXPECT_EQ(kNoLimit, tightest(figures));
}

TEST(MemoryLimitsTest, AvailableMemoryIsMemAvailable) {
  FixtureTree tree;
  tree.write("proc/meminfo",
             "MemTotal:       32000000 kB\nMemFree:         1000000 kB\n"
             "MemAvailable:   20000000 kB\nBuffers:           50000 kB\n");
  // Widened before the product: 20480000000 does not fit a 32-bit int.
  EXPECT_EQ(std::int64_t{20000000} * 1024, tree.read().available);
}

TEST(MemoryLimitsTest, ProcessLimitsLessWhatIsInUse) {
  struct Case {
    const char* what;
    std::int64_t data_limit;
    std::int64_t address_limit;
    bool with_status;
    std::int64_t data;
    std::int64_t address_space;
  } cases[] = {
      {"no limits", kNoLimit, kNoLimit, true, kNoLimit, kNoLimit},
      {"address space", kNoLimit, 1024000000, true, kNoLimit, 1024000000 - 20000 * 1024},
      {"data size", 102400000, kNoLimit, true, 102400000 - 3000 * 1024, kNoLimit},
      {"both", 102400000, 1024000000, true, 102400000 - 3000 * 1024, 1024000000 - 20000 * 1024},
      {"more in use than the limit", 1000000, kNoLimit, true, 0, kNoLimit},
      {"use unknown: the limit alone", 102400000, kNoLimit, false, 102400000, kNoLimit},
      {"a limit of nothing", 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureTree tree;
    if (c.with_status) tree.write("proc/self/status", status_file(20000, 3000));
    platform::ProcessLimits limits;
    limits.data = c.data_limit;
    limits.address_space = c.address_limit;
    const platform::MemoryLimits figures = tree.read(limits);
    EXPECT_EQ(c.data, figures.data);
    EXPECT_EQ(c.address_space, figures.address_space);
  }
}

// An empty argument leaves its row out. MemAvailable is there in any case, so the figure for
// available memory is the same for all callers.
std::string meminfo_file(const std::string& commit_limit_kb, const std::string& committed_kb) {
  std::string text = "MemTotal:       32000000 kB\nMemAvailable:   20000000 kB\n";
  if (!commit_limit_kb.empty()) text += "CommitLimit:    " + commit_limit_kb + " kB\n";
  if (!committed_kb.empty()) text += "Committed_AS:   " + committed_kb + " kB\n";
  return text + "VmallocTotal:   34359738367 kB\n";
}

// Where the system counts commit, every reservation is charged in full: what is left is the
// commit limit less what is committed. In the other modes that figure sets no bound.
TEST(MemoryLimitsTest, StrictOvercommitBoundsByTheCommitLimit) {
  struct Case {
    const char* what;
    const char* mode;  // vm/overcommit_memory; null for no such file
    std::string commit_limit_kb;
    std::string committed_kb;
    std::int64_t commit;
  } cases[] = {
      {"strict", "2\n", "12000000", "9000000", std::int64_t{3000000} * 1024},
      {"strict, more committed than the limit", "2\n", "12000000", "13000000", 0},
      {"strict, nothing committed known", "2\n", "12000000", "", std::int64_t{12000000} * 1024},
      {"strict, no commit limit shown", "2\n", "", "9000000", kNoLimit},
      {"heuristic", "0\n", "12000000", "9000000", kNoLimit},
      {"always", "1\n", "12000000", "13000000", kNoLimit},
      {"no mode file", nullptr, "12000000", "13000000", kNoLimit},
      {"an unreadable mode", "strict\n", "12000000", "13000000", kNoLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureTree tree;
    tree.write("proc/meminfo", meminfo_file(c.commit_limit_kb, c.committed_kb));
    if (c.mode != nullptr) tree.write("proc/sys/vm/overcommit_memory", c.mode);
    const platform::MemoryLimits figures = tree.read();
    EXPECT_EQ(c.commit, figures.commit);
    EXPECT_EQ(std::int64_t{20000000} * 1024, figures.available);
  }
}

// A file is read once for all of its rows, which may stand in any order; a row without a count,
// or one whose name only begins with the row's, is passed over for a later one.
TEST(MemoryLimitsTest, RowsOfOneFileInAnyOrder) {
  FixtureTree tree;
  tree.write("proc/sys/vm/overcommit_memory", "2\n");
  tree.write("proc/meminfo",
             "Committed_AS:    9000000 kB\nMemAvailableX:        1 kB\nCommitLimit:  unknown\n"
             "MemTotal:       32000000 kB\nCommitLimit:    12000000 kB\n"
             "MemAvailable:   20000000 kB\nCommitted_AS:       1 kB\n");
  tree.write("proc/self/status",
             "Name:\tzarix\nVmDataX:\t 1 kB\nVmData:\t    3000 kB\nVmSize:\t   20000 kB\n");
  platform::ProcessLimits limits;
  limits.data = 102400000;
  limits.address_space = 1024000000;
  const platform::MemoryLimits figures = tree.read(limits);
  EXPECT_EQ(std::int64_t{20000000} * 1024, figures.available);
  EXPECT_EQ(std::int64_t{3000000} * 1024, figures.commit);
  EXPECT_EQ(102400000 - 3000 * 1024, figures.data);
  EXPECT_EQ(1024000000 - 20000 * 1024, figures.address_space);
}

// The control-group cases: the process's row of self/cgroup and the files of its groups.
struct GroupCase {
  const char* what;
  std::string cgroup_rows;
  std::vector<std::pair<std::string, std::string>> files;  // below cgroup/
  std::int64_t left;
};

void expect_group_limits(const std::vector<GroupCase>& cases) {
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureTree tree;
    tree.write("proc/self/cgroup", c.cgroup_rows);
    for (const auto& [path, text] : c.files) tree.write("cgroup/" + path, text);
    EXPECT_EQ(c.left, tree.read().control_group);
  }
}

// The active_file row is a decoy: its 777777777 bytes exceed the 300 MiB that the cases use, so
// taking it for the cache would make the whole limit look free.
std::string unified_stat(std::int64_t inactive_file) {
  return "anon 1000\nfile 5000\nactive_file 777777777\ninactive_file " +
         std::to_string(inactive_file) + "\nfile_mapped 0\n";
}

TEST(MemoryLimitsTest, UnifiedTree) {
  const std::int64_t limit = 500 * kMiB;
  expect_group_limits({
      {"no limit anywhere",
       "0::/a/b\n",
       {{"a/b/memory.max", "max\n"}, {"a/memory.max", "max\n"}},
       kNoLimit},
      {"the process's own group",
       "0::/a/b\n",
       {{"a/b/memory.max", std::to_string(limit) + "\n"},
        {"a/b/memory.current", std::to_string(300 * kMiB) + "\n"},
        {"a/b/memory.stat", unified_stat(0)},
        {"a/memory.max", "max\n"}},
       200 * kMiB},
      {"file cache counts as free",
       "0::/a/b\n",
       {{"a/b/memory.max", std::to_string(limit) + "\n"},
        {"a/b/memory.current", std::to_string(300 * kMiB) + "\n"},
        {"a/b/memory.stat", unified_stat(100 * kMiB)}},
       300 * kMiB},
      {"cache beyond the usage: the whole limit",
       "0::/a\n",
       {{"a/memory.max", std::to_string(limit) + "\n"},
        {"a/memory.current", std::to_string(10 * kMiB) + "\n"},
        {"a/memory.stat", unified_stat(20 * kMiB)}},
       limit},
      {"a parent's limit is tighter",
       "0::/a/b/c\n",
       {{"a/b/c/memory.max", std::to_string(limit) + "\n"},
        {"a/b/c/memory.current", std::to_string(100 * kMiB) + "\n"},
        {"a/b/memory.max", "max\n"},
        {"a/memory.max", std::to_string(300 * kMiB) + "\n"},
        {"a/memory.current", std::to_string(250 * kMiB) + "\n"},
        {"a/memory.stat", unified_stat(10 * kMiB)}},
       60 * kMiB},
      {"the group is full",
       "0::/a\n",
       {{"a/memory.max", "1000\n"}, {"a/memory.current", "5000\n"}},
       0},
      {"usage unknown: the limit alone", "0::/a\n", {{"a/memory.max", "123456789\n"}}, 123456789},
      // Mounted from the process's own group, as in a container: the tree's root is that
      // group, and the path of self/cgroup names directories that are not there.
      {"tree mounted from the group",
       "0::/docker/abc\n",
       {{"memory.max", std::to_string(limit) + "\n"},
        {"memory.current", std::to_string(100 * kMiB) + "\n"}},
       400 * kMiB},
  });
}

// Takes both cache rows, so that a case can give them different values and show which one was
// read: for v1 it must be total_inactive_file, which covers the subtree.
std::string v1_stat(std::int64_t inactive_file, std::int64_t total_inactive_file) {
  return "cache 1000\nrss 2000\ninactive_file " + std::to_string(inactive_file) +
         "\nhierarchical_memory_limit 9223372036854771712\ntotal_inactive_file " +
         std::to_string(total_inactive_file) + "\n";
}

TEST(MemoryLimitsTest, VersionOneTree) {
  const std::string no_limit = "9223372036854771712\n";  // what v1 shows for no limit
  const std::string rows = "5:pids:/x/y\n4:memory:/x/y\n3:cpu,cpuacct:/x/y\n0::/\n";
  expect_group_limits({
      {"no limit anywhere",
       rows,
       {{"memory/x/y/memory.limit_in_bytes", no_limit},
        {"memory/x/memory.limit_in_bytes", no_limit},
        {"memory/memory.limit_in_bytes", no_limit},
        {"memory/memory.usage_in_bytes", "3422859264\n"}},
       kNoLimit},
      {"nested: the parent's limit, its whole subtree's cache free",
       rows,
       {{"memory/x/y/memory.limit_in_bytes", no_limit},
        {"memory/x/y/memory.usage_in_bytes", "6287360\n"},
        {"memory/x/memory.limit_in_bytes", std::to_string(200 * kMiB) + "\n"},
        {"memory/x/memory.usage_in_bytes", std::to_string(150 * kMiB) + "\n"},
        {"memory/x/memory.stat", v1_stat(1, 60 * kMiB)}},
       110 * kMiB},
      {"the own group, tighter than the parent",
       rows,
       {{"memory/x/y/memory.limit_in_bytes", std::to_string(50 * kMiB) + "\n"},
        {"memory/x/y/memory.usage_in_bytes", std::to_string(20 * kMiB) + "\n"},
        {"memory/x/y/memory.stat", v1_stat(0, 0)},
        {"memory/x/memory.limit_in_bytes", std::to_string(200 * kMiB) + "\n"},
        {"memory/x/memory.usage_in_bytes", std::to_string(20 * kMiB) + "\n"}},
       30 * kMiB},
      {"memory mounted together with another controller",
       "4:cpu,memory:/x\n",
       {{"cpu,memory/x/memory.limit_in_bytes", "4096000\n"},
        {"cpu,memory/x/memory.usage_in_bytes", "96000\n"}},
       4000000},
      {"only controllers without memory",
       "3:cpu,cpuacct:/x\n2:memoryless:/x\n",
       {{"cpu,cpuacct/x/memory.limit_in_bytes", "4096\n"},
        {"memoryless/x/memory.limit_in_bytes", "4096\n"}},
       kNoLimit},
  });
}

TEST(MemoryLimitsTest, BothTreesTheTighterBounds) {
  expect_group_limits({
      {"unified tighter",
       "4:memory:/x\n0::/u\n",
       {{"memory/x/memory.limit_in_bytes", "900000000\n"},
        {"memory/x/memory.usage_in_bytes", "0\n"},
        {"u/memory.max", "800000000\n"},
        {"u/memory.current", "0\n"}},
       800000000},
      {"malformed rows are passed over",
       "garbage\n4:memory\n4:memory:relative\n0::/u\n",
       {{"u/memory.max", "700000000\n"}, {"u/memory.current", "0\n"}},
       700000000},
      {"an unreadable limit is none",
       "0::/u\n",
       {{"u/memory.max", "lots\n"}, {"u/memory.current", "0\n"}},
       kNoLimit},
  });
}

TEST(MemoryLimitsTest, OverlongLinesAndPathsSetNoBound) {
  FixtureTree tree;
  // A path far longer than any buffer: the row is passed over, the next one still counts.
  tree.write("proc/self/cgroup", "0::/" + std::string(10000, 'a') + "\n4:memory:/x\n");
  tree.write("cgroup/memory/x/memory.limit_in_bytes", "5000000\n");
  tree.write("cgroup/memory/x/memory.usage_in_bytes", "1000000\n");
  tree.write("proc/meminfo", "Junk: " + std::string(10000, '9') + "\nMemAvailable: 7 kB\n");
  const platform::MemoryLimits figures = tree.read();
  EXPECT_EQ(4000000, figures.control_group);
  EXPECT_EQ(7 * 1024, figures.available);
}

// A line is read whole across the reads that bring it, up to 4094 bytes before its line feed;
// a longer one is passed over, and the rows after it still count.
TEST(MemoryLimitsTest, LinesAcrossReadsAndAtTheLengthBound) {
  const auto row = [](std::size_t length, const char* count) {
    std::string line = "MemAvailable:";
    // Pads between the colon and the count: for 4094 and "5" that is 4094 - 13 - 1 - 3 = 4077
    // blanks. The count thus stands at the far end, where a line cut short would lose it. `length`
    // must be at least that of the unpadded row, or the unsigned subtraction wraps.
    line += std::string(length - line.size() - std::strlen(count) - 3, ' ');
    return line + count + " kB";
  };
  // The cases below turn on a single byte, so the length that the helper makes is checked first.
  ASSERT_EQ(row(4094, "5").size(), 4094u);
  // The buffer takes 4095 bytes at most. A line of 4094 fits with its line feed; one of 4095 fills
  // the buffer with no feed in sight and is skipped. The same bound holds for a last line without
  // a feed, since a full buffer is given up before the end of the file is noticed. The 3000 empty
  // lines make that row straddle two reads.
  struct Case {
    const char* what;
    std::string meminfo;
    std::int64_t available;
  } cases[] = {
      {"behind many lines", std::string(5000, '\n') + "MemAvailable: 3 kB\n", 3 * 1024},
      {"behind lines that fill many reads",
       [] {
         std::string text;
         // These rows come to 7490 bytes, so the first read of 4095 ends in the middle of one,
         // which must be joined with its rest.
         for (int i = 0; i < 400; ++i) text += "Filler" + std::to_string(i) + ":  123 kB\n";
         return text + "MemAvailable:   44 kB\nMemAvailable: 9 kB\n";
       }(),
       44 * 1024},
      {"the longest line read", "MemTotal: 1 kB\n" + row(4094, "5") + "\nMemAvailable: 7 kB\n",
       5 * 1024},
      {"one byte longer: passed over",
       "MemTotal: 1 kB\n" + row(4095, "5") + "\nMemAvailable: 7 kB\n", 7 * 1024},
      {"the longest last line, without a line feed", std::string(3000, '\n') + row(4094, "6"),
       6 * 1024},
      {"a longer last line", std::string(3000, '\n') + row(4095, "6"), kNoLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureTree tree;
    tree.write("proc/meminfo", c.meminfo);
    EXPECT_EQ(c.available, tree.read().available);
  }

  // The files of one figure are read in small reads: a count far along its line still counts,
  // and a group's cache row far down its memory.stat.
  FixtureTree tree;
  tree.write("proc/self/cgroup", "0::/a\n");
  // Read 64 bytes at a time, the count at offset 300 arrives in the fifth read.
  tree.write("cgroup/a/memory.max", std::string(300, ' ') + "5000000\n");
  tree.write("cgroup/a/memory.current", "\t" + std::string(100, ' ') + "3000000");
  std::string stat;
  for (int i = 0; i < 300; ++i) stat += "row_" + std::to_string(i) + " 1\n";
  tree.write("cgroup/a/memory.stat", stat + "inactive_file 1000000\n");
  // 5000000 - (3000000 - 1000000): with the cache row missed it would be 2000000.
  EXPECT_EQ(3000000, tree.read().control_group);
}

TEST(MemoryLimitsTest, HugeCountsSaturate) {
  FixtureTree tree;
  tree.write("proc/meminfo", "MemAvailable: 99999999999999999999999 kB\n");
  tree.write("proc/self/status", status_file(1, 99999999999999));
  platform::ProcessLimits limits;
  limits.data = kNoLimit - 1;
  const platform::MemoryLimits figures = tree.read(limits);
  EXPECT_EQ(kNoLimit, figures.available);
  EXPECT_EQ(kNoLimit, figures.data);
}

// The memory figures and the mapping figures are told apart: a thread's stack counts only
// against the second kind.
TEST(MemoryLimitsTest, MemoryAndMappingFigures) {
  platform::MemoryLimits figures;
  EXPECT_EQ(kNoLimit, platform::tightest_memory(figures));
  EXPECT_EQ(kNoLimit, tightest_mapping(figures));
  figures.available = 500;
  figures.address_space = 450;
  EXPECT_EQ(500, platform::tightest_memory(figures));
  EXPECT_EQ(450, tightest_mapping(figures));
  EXPECT_EQ(450, tightest(figures));
  figures.control_group = 400;
  EXPECT_EQ(400, platform::tightest_memory(figures));
  EXPECT_EQ(400, tightest(figures));
  figures.commit = 300;
  EXPECT_EQ(300, platform::tightest_memory(figures));
  figures.data = 200;
  EXPECT_EQ(200, tightest_mapping(figures));
  EXPECT_EQ(200, tightest(figures));
  figures.address_space = 100;
  EXPECT_EQ(100, tightest_mapping(figures));
  EXPECT_EQ(300, platform::tightest_memory(figures));
  EXPECT_EQ(100, tightest(figures));
}

// Every file the reader opens is closed again: the lowest free descriptor, which the system
// gives the next file opened, is the same before and after it has read every kind of file.
TEST(MemoryLimitsTest, EveryFileReadIsClosedAgain) {
  FixtureTree tree;
  tree.write("proc/meminfo", meminfo_file("1000000", "2000"));
  tree.write("proc/sys/vm/overcommit_memory", "2\n");
  tree.write("proc/self/status", status_file(20000, 3000));
  tree.write("proc/self/cgroup", "4:memory:/x\n0::/a/b\n");
  tree.write("cgroup/a/b/memory.max", std::to_string(500 * kMiB) + "\n");
  tree.write("cgroup/a/b/memory.current", std::to_string(300 * kMiB) + "\n");
  tree.write("cgroup/a/b/memory.stat", unified_stat(0));
  tree.write("cgroup/a/memory.max", "max\n");
  tree.write("cgroup/memory/x/memory.limit_in_bytes", "5000000\n");
  tree.write("cgroup/memory/x/memory.usage_in_bytes", "1000000\n");
  tree.write("cgroup/memory/x/memory.stat", v1_stat(0, 0));
  const std::string probe = tree.proc() + "/meminfo";
  const auto lowest_free_descriptor = [&] {
    const int fd = ::open(probe.c_str(), O_RDONLY);
    if (fd >= 0) ::close(fd);
    return fd;
  };
  platform::ProcessLimits limits;
  limits.address_space = 1000 * kMiB;
  limits.data = 1000 * kMiB;
  const int before = lowest_free_descriptor();
  ASSERT_GE(before, 0);
  const platform::MemoryLimits figures = tree.read(limits);
  EXPECT_LT(figures.control_group, kNoLimit);  // the groups' files were read
  EXPECT_LT(figures.available, kNoLimit);
  EXPECT_EQ(before, lowest_free_descriptor());
}

// The running system's own files read as some bound: Linux always reports MemAvailable.
TEST(MemoryLimitsTest, RunningSystem) {
#ifdef __linux__
  const platform::MemoryLimits figures =
      platform::read_memory_limits("/proc", "/sys/fs/cgroup", {});
  EXPECT_GT(figures.available, 0);
  EXPECT_LT(figures.available, kNoLimit);
#else
  GTEST_SKIP() << "only Linux describes its processes in /proc";
#endif
}

}  // namespace
