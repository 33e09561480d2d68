#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/local_year.h"

namespace {

// The year is checked against one computed another way, not against itself: a wrong year would
// give every date without a full year, and the century of two-digit years, wrongly. A check
// that runs across midnight on New Year's Eve may see either year.
TEST(CurrentYear, IsTheLocalYear) {
  const int before = testing_support::local_year();
  const int year = platform::current_year();
  const int after = testing_support::local_year();
  EXPECT_TRUE(year == before || year == after)
      << "current_year() " << year << ", the local year " << before << " then " << after;
}

}  // namespace
