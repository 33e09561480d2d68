// The release's version and date are written once, in CMakeLists.txt: the texts of both
// programs, the manual pages as the build configures them, the changelog's newest entry and
// NEWS.md's newest heading all name that version. The banner's "ZARIX 1.0," is the programs'
// fixed text, so this also holds the release's version to it.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "tests/line_ends.h"
#include "tests/run_program.h"

namespace {

using testing_support::line_ends;
using testing_support::ProgramResult;
using testing_support::quilmard_run;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::zarix_run;

const std::string kSourceRoot = TEST_DATA_DIR "/../..";

// The first match of `pattern`'s group in `text`, or an empty string.
std::string first_match(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return "";
  return match[1];
}

std::string project_version() {
  return first_match(read_file(kSourceRoot + "/CMakeLists.txt"),
                     R"(project\(zarix VERSION ([0-9.]+)[ )])");
}

std::string release_date() {
  return first_match(read_file(kSourceRoot + "/CMakeLists.txt"),
                     R"(set\(ZARIX_RELEASE_DATE ([0-9]{4}-[0-9]{2}-[0-9]{2})\))");
}

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// A date YYYY-MM-DD as "22 December 2026", or with `short_month` as "22 Dec 2026".
std::string written_date(const std::string& date, bool short_month) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  if (date.size() != 10) return "(not a date: " + date + ")";
  std::string month = kMonths[std::stoi(date.substr(5, 2)) - 1];
  if (short_month) month.resize(3);
  return std::to_string(std::stoi(date.substr(8, 2))) + " " + month + " " + date.substr(0, 4);
}

TEST(VersionTest, CMakeListsNamesTheVersionAndTheDate) {
  EXPECT_NE("", project_version());
  EXPECT_NE("", release_date());
}

TEST(VersionTest, TheBannerIsTheFixedTextOfThisVersion) {
  const std::string version = project_version();
  EXPECT_EQ("1.0", version) << "the banner's \"ZARIX 1.0,\" is fixed text";
  const auto result = run_program(zarix_run({"x"}, ""));
  EXPECT_EQ(0u, result.errors.rfind(line_ends("\nZARIX " + version + ", "), 0)) << result.errors;
}

TEST(VersionTest, HelpTextsNameTheVersion) {
  const std::string version = project_version();
  const auto zarix = run_program(zarix_run({"/H"}, "k"));
  EXPECT_EQ(0, zarix.status);
  EXPECT_NE(std::string::npos, zarix.output.find(line_ends("\n ZARIX " + version + ", ")))
      << zarix.output;

  const auto quilmard = run_program(quilmard_run({"/H"}, ""));
  EXPECT_EQ(0u, quilmard.output.rfind(line_ends("\n QUILMARD - version " + version + ", "), 0))
      << quilmard.output;
  EXPECT_NE(std::string::npos,
            quilmard.output.find(line_ends("\n quilmard " + version + ", end of help.")))
      << quilmard.output;
}

// The help screen signs with the release date, written out ("22 December 2026").
TEST(VersionTest, HelpScreenSignsWithTheReleaseDate) {
  const std::string day = written_date(release_date(), false);
  const auto zarix = run_program(zarix_run({"/H"}, "k"));
  const std::string signature = line_ends("\n ZARIX " + project_version() + ", " + day + "\n\n");
  ASSERT_GE(zarix.output.size(), signature.size());
  EXPECT_EQ(signature, zarix.output.substr(zarix.output.size() - signature.size()));
}

TEST(VersionTest, ManualPagesNameTheVersionAndTheDate) {
  for (const char* page : {"zarix", "quilmard"}) {
    SCOPED_TRACE(page);
    std::string title = page;
    for (char& c : title) c = static_cast<char>(c - 'a' + 'A');
    const std::string text = read_file(std::string(MANUAL_PAGE_DIR) + "/" + page + ".1");
    EXPECT_EQ(".TH " + title + " 1 " + release_date() + " \"zarix " + project_version() +
                  "\" \"User Commands\"",
              first_line(text));
    EXPECT_EQ(std::string::npos, text.find('@')) << "a setting the build did not fill in";
  }
}

// The changelog's newest entry is this version's, dated with the release date in the form
// Debian's changelog takes ("Tue, 22 Dec 2026 00:00:00 +0000").
TEST(VersionTest, ChangelogBeginsWithThisVersion) {
  const std::string changelog = read_file(kSourceRoot + "/debian/changelog");
  EXPECT_EQ("zarix (" + project_version() + ") unstable; urgency=medium", first_line(changelog));
  const std::string day = written_date(release_date(), true);
  const std::string trailer = first_match(changelog, "\n( -- [^\n]*)");
  EXPECT_NE(std::string::npos, trailer.find(", " + day + " ")) << trailer;
}

TEST(VersionTest, NewsBeginsWithThisVersion) {
  const std::string news = read_file(kSourceRoot + "/NEWS.md");
  const std::string heading = first_match(news, "\n## ([^\n]*)");
  EXPECT_EQ(0u, heading.rfind(project_version() + " ", 0)) << heading;
  EXPECT_NE(std::string::npos, heading.find(release_date())) << heading;
}

}  // namespace
