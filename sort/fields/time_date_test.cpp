#include "sort/fields/time_date.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sort {
namespace {

std::string time_of(const std::string& field, const std::string& next = "") {
  FieldSlot slot{};
  set_slot(slot, field);
  normalize_time(slot, next);
  return std::string(slot_text(slot));
}

std::string date_of(const std::string& field, std::int16_t day_first = 0,
                    const std::string& year = "2024") {
  FieldSlot slot{};
  set_slot(slot, field);
  normalize_date(slot, day_first, year);
  return std::string(slot_text(slot));
}

TEST(NormalizeTime, WorkedExamples) {
  struct Case {
    const char* field;
    const char* next;
    const char* expected;
  } cases[] = {
      {"1:05PM", "", "130500"},
      {"12:30AM", "", "003000"},
      {"12:00PM", "", "120000"},
      {"12:00AM", "", "000000"},
      {"11:59:59PM", "", "235959"},
      {"0:15AM", "", "001500"},
      {"9:08A", "", "090800"},
      {"9:07A", "", "090700"},
      {"12:3PM", "", "120300"},
      {"12:3AM", "", "000300"},
      {"1:05pm", "", "130500"},  // lower case, as under keep_case
      {"1:05AP", "", "130500"},  // 'p' is looked for first
      {"+1:+5PM", "", "130500"},
      // The half-day from the start of the next word; the next word itself is not changed.
      {"10:15", "PM", "221500"},
      {"10:15", "pm", "221500"},
      {"10:15", "AM", "101500"},
      {"10:15", "am", "101500"},  // lower case, as under keep_case
      {"12:30", "am", "003000"},
      {"10:15", "XPM", "10 15"},
      // No half-day anywhere: only the colons change.
      {"14:30", "", "14 30"},
      {"14:30:07", "X", "14 30 07"},
      // No colon: nothing is read, nothing changes.
      {"3PM", "", "3PM"},
      {"1205PM", "", "1205PM"},
      // Hour or minute missing.
      {"1:PM", "", "1 PM"},
      {":30PM", "", " 30PM"},
      {"PM1:05", "", "PM1 05"},
      // At most two colons become spaces; the third number ends at the third colon.
      {"1:05:07:09PM", "", "130507"},
      // Below 10, negatives too, a '0' goes in front.
      {"1:-5PM", "", "130-500"},
      {"-1:30PM", "", "113000"},  // -1 was read, so it is set; pm adds 12
      {"-1:30AM", "", "0-13000"},
      {"1:05:-7AM", "", "01050-7"},
      // Three or more digits are written in full; the 12 of pm is added in 32 bits.
      {"123:456PM", "", "13545600"},
      {"32767:00PM", "", "327790000"},
      // Low 16 bits of a saturated 32-bit value.
      {"70000:00AM", "", "44640000"},
      {"99999999999:00AM", "", "0-10000"},
      {"-99999999999:01PM", "", "120100"},  // -2147483648 keeps 0 in its low 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " / " + c.next);
    EXPECT_EQ(c.expected, time_of(c.field, c.next));
  }
}

TEST(NormalizeTime, ResultsSortInClockOrder) {
  const std::vector<std::string> in_order = {"12:00AM", "12:30AM", "1:00AM",    "9:07A",
                                             "9:08A",   "11:59AM", "12:00PM",   "12:01PM",
                                             "1:05PM",  "9:00PM",  "11:59:59PM"};
  for (std::size_t i = 1; i < in_order.size(); ++i) {
    SCOPED_TRACE(in_order[i - 1] + " < " + in_order[i]);
    EXPECT_LT(time_of(in_order[i - 1]), time_of(in_order[i]));
  }
}

TEST(NormalizeDate, WorkedExamples) {
  struct Case {
    const char* field;
    std::int16_t day_first;
    const char* expected;
  } cases[] = {
      {"4-7-24", 0, "20240407"},
      {"12/25/1999", 0, "19991225"},
      {"12/25/99", 0, "20991225"},  // a two-character year always takes the current century
      {"25/12/24", -1, "20241225"},
      {"12/25", 0, "20241225"},
      {"", 0, "202400"},
      {"12", 0, "2024120"},
      {"12", -1, "2024012"},
      {"5/6/7", 0, "70506"},  // a one-character year is used as it stands
      {"12-25/24", 0, "20241225"},
      {"12/25/12345", 0, "123451225"},
      {"1/2/123", 0, "1230102"},
      // Only the first two of each separator are replaced.
      {"1-2-3-4", 0, "3-40102"},
      {"1/2/3/4", 0, "3/40102"},
      // Not a separator: the whole text is one part, kept whole.
      {"25.12.91", 0, "202425.12.910"},
      // Parts are not checked for digits.
      {"JAN-5-24", 0, "2024JAN05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + (c.day_first ? " day first" : ""));
    EXPECT_EQ(c.expected, date_of(c.field, c.day_first));
  }
}

TEST(NormalizeDate, ResultsSortInCalendarOrder) {
  const std::vector<std::string> in_order = {"12/25/1999", "1-2-24",   "4-7-24",
                                             "4-8-24",     "12/25/24", "1/1/2025"};
  for (std::size_t i = 1; i < in_order.size(); ++i) {
    SCOPED_TRACE(in_order[i - 1] + " < " + in_order[i]);
    EXPECT_LT(date_of(in_order[i - 1]), date_of(in_order[i]));
  }
}

TEST(NormalizeDate, LongPartsAreKeptWholeWithinTheSlot) {
  const std::string part(40, '7');
  EXPECT_EQ("2024" + part + "0", date_of(part));
  EXPECT_EQ("2024" + part + part.substr(0, 37), date_of(part + "/" + part));
  EXPECT_EQ("24" + part + "0102", date_of("1/2/24" + part));

  // 79 characters, '/', one more: year, the 79 and "0B" make 85, cut at the slot's 81.
  const std::string long_part(79, 'A');
  EXPECT_EQ("2024" + long_part.substr(0, 77), date_of(long_part + "/B"));
}

}  // namespace
}  // namespace sort
