// The quoted listings of tests/data (listings/, excerpts/ and quilmard/, named in
// tests/data/SOURCES.md): real output of DIR, kept in the source tree as test data, but left out
// of the Debian source package, since no licence of their sources is granted (debian/copyright).
// The tests that read them skip where they are absent; every other test runs there too.
#pragma once

#include <filesystem>

namespace testing_support {

inline bool quoted_data_present() {
  return std::filesystem::is_regular_file(TEST_DATA_DIR "/listings/dos330-c-root.txt");
}

inline constexpr char kNoQuotedData[] =
    "the quoted listings of tests/data are not in this source tree (a Debian source package "
    "leaves them out)";

}  // namespace testing_support
