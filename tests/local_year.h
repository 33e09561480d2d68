// The local year, computed apart from the platform layer, for the tests of the year that zarix
// takes from the system date.
#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace testing_support {

// The year of today's local date. Where the standard library has the time zone database, the
// local time is that of std::chrono's zone of the system (unless TZ names a zone, which only
// the C library reads); otherwise, as with GCC 12's library, the C library's local time of the
// system clock's now.
inline int local_year() {
  const auto now = std::chrono::system_clock::now();
#if __cpp_lib_chrono >= 201907L
  if (std::getenv("TZ") == nullptr) {
    const std::chrono::zoned_time local{std::chrono::current_zone(), now};
    const std::chrono::year_month_day date{
        std::chrono::floor<std::chrono::days>(local.get_local_time())};
    return static_cast<int>(date.year());
  }
#endif
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const std::tm* local = std::localtime(&seconds);
  return local == nullptr ? 0 : local->tm_year + 1900;
}

}  // namespace testing_support
