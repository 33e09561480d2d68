// zarix field mode end to end: real DIR listings sorted by extension and name, by date and
// time, and by size as a number, through the built program.
//
// Where keys are equal the lines come out in the order the comb sort gives them, which is part
// of the program's behaviour; the expected outputs below keep that order. Two-digit years take
// the current century, so the dates of these listings read as 20xx.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/text_stream.h"
#include "sort/state/messages.h"
#include "tests/line_ends.h"
#include "tests/memory_streams.h"
#include "tests/quoted_data.h"
#include "tests/run_program.h"

namespace {

using testing_support::line_ends;
using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::zarix_run;

std::string listing(const std::string& name) {
  return read_file(std::string(TEST_DATA_DIR) + "/listings/" + name);
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// The lines of `text`, each ended by `line_end` (the last one may lack it).
std::vector<std::string> lines_of(const std::string& text, const std::string& line_end = "\n") {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(line_end, start)) != std::string::npos;
       start = end + line_end.size()) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The file lines of the listings, each with its line feed: the lines that hold a name, an
// extension, a size, a date and a time, as the listings of DOS 3.3, DOS 5 and FreeDOS write
// them. Headings, summaries and directory entries are left out.
std::string file_lines(std::initializer_list<const char*> names) {
  std::string kept;
  for (const char* name : names) {
    for (const std::string& line : lines_of(listing(name))) {
      const std::vector<std::string> words = words_of(line);
      if (line.empty() || line[0] == ' ' || words.size() != 5) continue;
      if (words[3].find('-') == std::string::npos || words[4].find(':') == std::string::npos) {
        continue;
      }
      kept += line + "\n";
    }
  }
  return kept;
}

struct ListingCase {
  const char* name;
  std::string input;
  std::vector<std::string> arguments;
  std::vector<std::string> expected;
};

void check_sorted(const ListingCase& c) {
  SCOPED_TRACE(c.name);
  const ProgramResult result = run_program(zarix_run(c.arguments, c.input));
  EXPECT_EQ("", result.errors);
  EXPECT_EQ(0, result.status);
  const std::string line_end = line_ends("\n");
  ASSERT_TRUE(result.output.ends_with(line_end));
  const std::vector<std::string> lines = lines_of(result.output, line_end);
  ASSERT_EQ(c.expected.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(c.expected[i], lines[i]) << "output line " << i + 1;
  }
}

TEST(ZarixFieldsTest, SortsAListingByExtensionAndName) {
  if (!testing_support::quoted_data_present()) GTEST_SKIP() << testing_support::kNoQuotedData;
  // The whole listing: lines that begin with a space, and empty ones, are blank lines and come
  // first. Field 2 padded to 4 characters, then field 1: "<DIR>" sorts before the letters.
  const ListingCase cases[] = {
      {"DOS 3.30 C:\\TOOLS",
       listing("dos330-c-tools.txt"),
       {"/$2.3", "/$1"},
       {
           "",
           "",
           "",
           "",
           ".            <DIR>      7-15-23   9:23a",
           "..           <DIR>      7-15-23   9:23a",
           "BIN          <DIR>      7-15-23   9:23a",
           "BINB         <DIR>      1-01-80  12:11a",
           "C4BIN        <DIR>      7-15-23   9:23a",
           "C4CV         <DIR>      7-15-23   9:23a",
           "C4DEMO       <DIR>      7-15-23   9:23a",
           "C4INC        <DIR>      7-15-23   9:23a",
           "C4LIB        <DIR>      7-15-23   9:23a",
           "C4START      <DIR>      7-15-23   9:23a",
           "C4WIN        <DIR>      7-15-23   9:23a",
           "MASM4        <DIR>      7-15-23   9:23a",
           "TOOLS    DIS      944   9-27-86  11:33a",
           "Volume in drive C is MSDOS      ",  // "IN  " sorts before "INI "
           "TOOLS    INI     2725   1-01-80  12:06a",
           "Directory of  C:\\TOOLS",
           "Z        TXT    72235  11-05-86  10:53a",
       }},
      {"DOS 3.30 C:\\",
       listing("dos330-c-root.txt"),
       {"/$2.3", "/$1"},
       {
           "",
           "",
           "",
           "",
           "",
           "",
           "DOS          <DIR>      6-26-23  10:05a",
           "PUZZLED      <DIR>      6-26-23  10:05a",
           "TMP          <DIR>      1-01-80  12:13a",
           "TOOLS        <DIR>      6-26-23  10:05a",
           "AUTOEXEC BAT      194   6-26-23  10:18a",
           "CONFIG   SYS       22   1-01-80  12:03a",
       }},
  };
  for (const ListingCase& c : cases) check_sorted(c);
}

TEST(ZarixFieldsTest, SortsAListingByDateThenTime) {
  if (!testing_support::quoted_data_present()) GTEST_SKIP() << testing_support::kNoQuotedData;
  const ListingCase cases[] = {
      {"DOS 5 file lines, date field 4 and time field 5",
       file_lines({"dos50-a-wrk-disk.txt"}),
       {"/D4", "/T5"},
       {
           "",
           "VBRUN100 DL_    271264 11-25-91  12:00a",
           "SBPMIXER CPL     13176 02-01-92   1:17p",
           "PROMIX   EXE     12404 02-03-92   7:31a",
           "MMMIXER  DLL      3742 02-03-92   7:31a",
           "MIX      EXE     13200 02-03-92   7:31a",
           "MVMIXER  DRV     10994 02-03-92   7:31a",
           "MCIMIXER DRV      5474 02-03-92   7:31a",
           "VER      DL_      8736 02-07-92  12:18p",
           "SETUP    EXE     13888 02-07-92  12:18p",
           "SETUPKIT DL_      7008 02-07-92  12:18p",
           "SNDBRD   DRV     17376 02-14-92  12:27p",
           "SASBID   DLL      3059 02-14-92  12:28p",
           "VASBID   386      4156 02-14-92  12:28p",
           "SBPSND   DRV     10502 02-17-92   8:36a",
           "MVFM     DRV     10587 02-19-92   3:55p",
           "MIDIMAP  CFG      6422 02-21-92  12:09a",  // 12:09 am is 00:09
           "VSBD     386      2463 02-21-92   3:52p",
           "SBPAUX   DRV      2423 02-25-92   9:07p",
           "SBPFM    DRV      8089 02-25-92   9:19p",
           "IPX      OBJ     20340 02-27-92  11:08a",
           "VPD      386      9287 03-11-92   8:49a",
           "MVPROAUD DRV     11739 03-13-92   1:13a",
           "OEMSETUP INF      1099 03-13-92   1:05p",
           "NEWIPX   EXE     20197 03-13-92   7:45p",
           "IPX      WRI      7936 03-13-92   8:58p",
           "FILESIZE DL_      8091 04-06-92  12:00a",
           "TOPDESK  HL_     13730 04-06-92  12:00a",
           "LAYOUTS  WR_     14625 04-06-92  12:00a",
           "SYSMETER HL_      7007 04-06-92  12:00a",
           "SYSINI   WR_     53903 04-06-92  12:00a",
           "BMPVIEW  EX_     48853 04-06-92  12:00a",
           "NETAPP   EX_     21594 04-06-92  12:00a",
           "README   WR_     12698 04-06-92  12:00a",
           "SMARTMON EX_     15510 04-06-92  12:00a",
           "SMARTMON HL_      7709 04-06-92  12:00a",
           "SYSMETER EX_     12835 04-06-92  12:00a",
           "3270     WR_      6478 04-06-92  12:00a",
           "TD_TUTOR EX_     66698 04-06-92  12:00a",
           "TOPDESK  EX_     42079 04-06-92  12:00a",
           "TOPHOOK  DL_      4398 04-06-92  12:00a",
           "SETUP    LST        14 06-03-92   3:18p",
           "MMEDIA   WR_      9268 06-09-92   9:44a",
           "OLE      WR_     27409 06-09-92   9:59a",
           "RELIABLE WR_     25425 06-09-92  10:05a",
           "TRUETYPE WR_     97047 06-09-92  12:17p",
           "WIN31DSK WR_     70632 06-09-92   1:01p",
           "WIN31NEW WR_     18095 06-09-92   1:12p",
           "WININI   WR_     42690 06-17-92   3:14p",
           "SETUP1   EXE     46854 07-06-92   9:41a",
       }},
      {"Windows NT listing: four-digit years, the half-day in the next word",
       listing("winnt-c-docker-root.txt"),
       {"/D1", "/T2"},
       {
           "",
           "",
           "",
           "",
           "",
           "",
           "",
           "",
           "03/07/2019  10:25 AM             5,510 License.txt",
           "04/02/2019  01:35 PM    <DIR>          Windows",
           "04/02/2019  01:35 PM    <DIR>          Program Files",
           "04/09/2019  08:46 AM    <DIR>          app",
           "04/09/2019  01:06 PM    <DIR>          Users",
       }},
  };
  for (const ListingCase& c : cases) check_sorted(c);
}

TEST(ZarixFieldsTest, SortsAListingBySizeAsANumber) {
  if (!testing_support::quoted_data_present()) GTEST_SKIP() << testing_support::kNoQuotedData;
  // Thousands separators go; width 7 zero-pads every size, so byte order is numeric order.
  const std::string input = file_lines({"freedos10-a-root.txt", "freedos10-a-x7spa.txt"});
  const ListingCase cases[] = {
      {"ascending",
       input,
       {"/N3.7"},
       {
           "",
           "AMI      BAT           104  01-03-2011  5:20p",
           "AUTOEXEC BAT           447  01-03-2011  5:15p",
           "README~1 TXT         1,266  01-03-2011  5:20p",
           "FDCONFIG SYS         1,868  01-03-2011  5:15p",
           "KERNEL   SYS        45,341  01-03-2011  5:15p",
           "COMMAND  COM        66,945  01-03-2011  5:15p",
           "AFUDOS   SMC       150,976  01-03-2011  5:20p",
           "X7SPA0   C17     4,194,304  01-03-2011  5:20p",
       }},
      {"descending",
       input,
       {"/R", "/N3.7"},
       {
           "X7SPA0   C17     4,194,304  01-03-2011  5:20p",
           "AFUDOS   SMC       150,976  01-03-2011  5:20p",
           "COMMAND  COM        66,945  01-03-2011  5:15p",
           "KERNEL   SYS        45,341  01-03-2011  5:15p",
           "FDCONFIG SYS         1,868  01-03-2011  5:15p",
           "README~1 TXT         1,266  01-03-2011  5:20p",
           "AUTOEXEC BAT           447  01-03-2011  5:15p",
           "AMI      BAT           104  01-03-2011  5:20p",
           "",
       }},
  };
  for (const ListingCase& c : cases) check_sorted(c);
}

TEST(ZarixFieldsTest, FieldRulesOnSmallInputs) {
  const ListingCase cases[] = {
      // The key of "a" has an empty second field, which sorts before the blank line's.
      {"a line with fewer words keeps no word of the line before",
       "b x\na\n",
       {"/$2"},
       {"a", "", "b x"}},
      // Keys "+002.", "+00a.", "+00f." and "+010.": the letters count as the digits they are.
      {"with /C a lower-case hexadecimal digit stays in a number",
       "10\nf\n2\na\n",
       {"/C", "/N1.3"},
       {"", "2", "a", "f", "10"}},
      // Keys "003000" and "011500": the lower-case word after the time names its half-day.
      {"with /C a lower-case am after the time reads as the morning",
       "01:15 am\n12:30 am\n",
       {"/C", "/T1"},
       {"12:30 am", "", "01:15 am"}},
  };
  for (const ListingCase& c : cases) check_sorted(c);
}

// A date without a year takes the year of the system date, and a two-digit year its century:
// "6-15" and "6-14-yy" sort among the dates of this year, after last year's and before next
// year's, only when zarix has the right year. The year is that of the local date, in the time
// zone the run is given: zones far east and far west of universal time are a year apart from
// it for some hours around New Year.
TEST(ZarixFieldsTest, DatesTakeTheLocalYear) {
  const struct {
    const char* zone;  // a zone by its offset alone, which needs no zone database
    int hours_east;
  } zones[] = {{"UTC0", 0}, {"EAST-14", 14}, {"WEST+12", -12}};
  for (const auto& zone : zones) {
    SCOPED_TRACE(zone.zone);
    const auto year_now = [&] {
      const auto local = std::chrono::system_clock::now() + std::chrono::hours(zone.hours_east);
      return static_cast<int>(
          std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(local)}.year());
    };
    for (int attempt = 1;; ++attempt) {
      const int year = year_now();
      char two_digits[16];
      std::snprintf(two_digits, sizeof two_digits, "%02d", year % 100);
      const std::string last_year = "6-17-" + std::to_string(year - 1);
      const std::string two_digit_year = std::string("6-14-") + two_digits;
      const std::string no_year = "6-15";
      const std::string this_year = "6-16-" + std::to_string(year);
      const std::string next_year = "6-13-" + std::to_string(year + 1);
      const std::string input = next_year + "\n" + no_year + "\n" + last_year + "\n" + this_year +
                                "\n" + two_digit_year + "\n";
      const ProgramResult result =
          run_program(zarix_run({"/D1"}, input, {std::string("TZ=") + zone.zone}));
      // A run across midnight on New Year's Eve is run again in the new year.
      if (year_now() != year && attempt < 2) continue;
      EXPECT_EQ(line_ends("\n" + last_year + "\n" + two_digit_year + "\n" + no_year + "\n" +
                          this_year + "\n" + next_year + "\n"),
                result.output)
          << "the local year " << year;
      EXPECT_EQ("", result.errors);
      EXPECT_EQ(0, result.status);
      break;
    }
  }
}

TEST(ZarixFieldsTest, ACompositeTooLongStopsTheRun) {
  // Eight fields padded to 20: the seventh and the eighth do not fit, each with its message.
  std::vector<std::string> arguments;
  for (int field = 1; field <= 8; ++field)
    arguments.push_back("/$" + std::to_string(field) + ".19");
  const ProgramResult result = run_program(zarix_run(arguments, "a b c d e f g h\n"));
  std::string banner;
  platform::TextOutput out = testing_support::output_to_text(banner);
  sort::write_banner(out);
  platform::flush_output(out);
  const std::string message =
      banner + line_ends("\nFATAL ERROR: COMPOSITE OF SELECTED FIELDS EXCEEDS MAX LINE LENGTH\n");
  EXPECT_EQ(message + message, result.errors);
  EXPECT_EQ("", result.output);
  EXPECT_EQ(1, result.status);
}

}  // namespace
