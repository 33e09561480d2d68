// The environment that the programs under test start with: the test's settings over a fixed
// few, and of the caller's only the sanitizer runtimes' options.
#include "tests/run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::program_environment;

// Sets a variable of this process for the scope, then puts back what was there.
class CallerSetting {
 public:
  CallerSetting(const char* name, const char* value) : name_(name) {
    if (const char* was = ::getenv(name)) before_ = was;
    ::setenv(name, value, 1);
  }
  ~CallerSetting() {
    if (before_) {
      ::setenv(name_.c_str(), before_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  CallerSetting(const CallerSetting&) = delete;
  CallerSetting& operator=(const CallerSetting&) = delete;

 private:
  std::string name_;
  std::optional<std::string> before_;
};

// The values given to `name`, in order.
std::vector<std::string> values_of(const std::vector<std::string>& environment,
                                   const std::string& name) {
  std::vector<std::string> values;
  for (const std::string& setting : environment) {
    if (setting.rfind(name + "=", 0) == 0) values.push_back(setting.substr(name.size() + 1));
  }
  return values;
}

TEST(RunProgramTest, ProgramsGetTheTestsSettingsAndOnlyTheSanitizerOptionsOfTheCaller) {
  const CallerSetting memory("ZARIX_MEMORY", "100000");
  const CallerSetting threads("ZARIX_THREADS", "256");
  const CallerSetting zone("TZ", "EAST-14");
  const CallerSetting sanitizer("ASAN_OPTIONS", "detect_leaks=1");

  const std::vector<std::string> plain = program_environment({});
  EXPECT_TRUE(values_of(plain, "ZARIX_MEMORY").empty());
  EXPECT_TRUE(values_of(plain, "ZARIX_THREADS").empty());
  EXPECT_EQ(std::vector<std::string>{"UTC0"}, values_of(plain, "TZ"));
  EXPECT_EQ(std::vector<std::string>{"C"}, values_of(plain, "LC_ALL"));
  EXPECT_EQ(std::vector<std::string>{"detect_leaks=1"}, values_of(plain, "ASAN_OPTIONS"));

  const std::vector<std::string> set =
      program_environment({"ZARIX_THREADS=3", "TZ=WEST+12", "LC_ALL", "ZARIX_THREADS=4"});
  EXPECT_EQ(std::vector<std::string>{"4"}, values_of(set, "ZARIX_THREADS"));
  EXPECT_EQ(std::vector<std::string>{"WEST+12"}, values_of(set, "TZ"));
  EXPECT_TRUE(values_of(set, "LC_ALL").empty());
  EXPECT_TRUE(values_of(set, "ZARIX_MEMORY").empty());
  EXPECT_EQ(0, std::count(set.begin(), set.end(), "LC_ALL"));
}

}  // namespace
