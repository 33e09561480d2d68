#include "sort/options/field_arguments.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/option_run.h"

namespace {

using sort::FieldList;
using sort::OptionState;
using testing_support::describe;
using testing_support::fatal;
using testing_support::parse_options;
using testing_support::warning;

// One selected field: index, width, decimals.
struct Field {
  std::int16_t index;
  std::int16_t width = -1;
  std::int16_t decimals = -1;
};

struct FieldCase {
  std::vector<std::string> arguments;
  std::vector<Field> fields;  // sort_fields, field_width and field_decimals afterwards
  std::string errors;
  std::vector<std::string> changed = {};  // the arguments afterwards, when changed
  std::function<void(OptionState&)> also = nullptr;
};

void check(const std::vector<FieldCase>& cases) {
  for (const FieldCase& c : cases) {
    std::string trace;
    for (const std::string& argument : c.arguments) trace += "'" + argument + "' ";
    SCOPED_TRACE(trace);
    OptionState expected;
    for (const Field& field : c.fields) {
      const auto position = static_cast<std::size_t>(++expected.field_last);
      expected.sort_fields[position] = field.index;
      expected.field_width[position] = field.width;
      expected.field_decimals[position] = field.decimals;
    }
    if (c.errors.find("FATAL ERROR") != std::string::npos) expected.stop_flag = -1;
    if (c.also) c.also(expected);
    const testing_support::OptionRun run = parse_options(c.arguments);
    EXPECT_EQ(describe(expected), describe(run.options));
    EXPECT_EQ(c.errors, run.errors);
    EXPECT_EQ(c.changed.empty() ? c.arguments : c.changed, run.arguments);
  }
}

const std::string_view kDefectiveNumber = "\nFATAL ERROR: DEFECTIVE FIELD NUMBER ARGUMENT - ";
const std::string_view kDefective = "\nFATAL ERROR: DEFECTIVE ARGUMENT - ";
const std::string_view kTooMany = "\nFATAL ERROR: TOO MANY FIELD NUMBER ARGUMENTS - ";
const std::string_view kZeroConflict = "\nWARNING: FIELD NUMBER 0 CONFLICTS WITH OTHER FIELD, ";

TEST(FieldArguments, Forms) {
  check({
      {{"/$2"}, {{1}}, ""},
      {{"/$2.3"}, {{1, 3, 0}}, "", {"/$2 3"}},
      {{"/$2.5.2"}, {{1, 5, 2}}, "", {"/$2 5 2"}},
      {{"/$-3.-4.-1"}, {{2, 4, 1}}, "", {"/$-3 -4 -1"}},
      // A third point ends the number in front of it.
      {{"/$2.3.4.5"}, {{1, 3, 4}}, "", {"/$2 3 4.5"}},
      // No number after the point: no width, as in the plain form, and decimals 0.
      {{"/$2."}, {{1, -1, 0}}, "", {"/$2 "}},
      {{"/$2.x"}, {{1, -1, 0}}, "", {"/$2 x"}},
      {{"/$2.x.5"}, {{1, -1, 0}}, "", {"/$2 x 5"}},
      {{"/$010.0x10.08"}, {{7, 16, 0}}, "", {"/$010 0x10 08"}},
      {{"/$2", "/$2"}, {{1}, {1}}, ""},
      // Field numbers above 8 are kept; they name no field slot.
      {{"/$40000"}, {{25535}}, ""},
      {{"/$32768"}, {{32767}}, ""},
  });
}

TEST(FieldArguments, FieldNumberZero) {
  check({
      {{"/$0"}, {}, fatal(kDefectiveNumber, "0") + fatal(kDefective, "/$0")},
      {{"/$x"}, {}, fatal(kDefectiveNumber, "x") + fatal(kDefective, "/$x")},
      {{"/$"}, {}, fatal(kDefectiveNumber, "") + fatal(kDefective, "/$")},
      {{"/$1", "/$0"},
       {{0}},
       fatal(kDefectiveNumber, "0") + fatal(kDefective, "/$0") + warning(kZeroConflict, "/$0")},
      {{"/$1", "/N0"},
       {{0}},
       fatal(kDefectiveNumber, "0") + fatal(kDefective, "/N0") + warning(kZeroConflict, "/N0")},
      // The dotted form writes no message of its own, and quotes the argument as changed.
      {{"/$0.5"}, {}, fatal(kDefective, "/$0 5"), {"/$0 5"}},
      // The refused entry is taken back with its width and decimals.
      {{"/$1", "/$0.5.2"},
       {{0}},
       fatal(kDefective, "/$0 5 2") + warning(kZeroConflict, "/$0 5 2"),
       {"/$1", "/$0 5 2"}},
  });
}

TEST(FieldArguments, ConflictsWithColumnsAndWidth) {
  check({
      {{"/+1", "/+9", "/$2"},
       {},
       warning("\nWARNING: FIELD NUMBER CONFLICTS WITH COLUMN ARGUMENT, ", "/$2"),
       {},
       [](OptionState& o) {
         o.column_first = 1;
         o.column_second = 9;
       }},
      {{"/9", "/$2.3"},
       {},
       warning("\nWARNING: FIELD NUMBER CONFLICTS WITH FIELD WIDTH, ", "/$2 3"),
       {"/9", "/$2 3"},
       [](OptionState& o) { o.width_arg = 9; }},
      // The warning follows the fatal messages of the same argument.
      {{"/+1", "/+9", "/$0"},
       {},
       fatal(kDefectiveNumber, "0") + fatal(kDefective, "/$0") +
           warning("\nWARNING: FIELD NUMBER CONFLICTS WITH COLUMN ARGUMENT, ", "/$0"),
       {},
       [](OptionState& o) {
         o.column_first = 1;
         o.column_second = 9;
       }},
  });
}

TEST(FieldArguments, EightSelectionsAcrossTheFourOptions) {
  const std::vector<std::string> eight = {"/$1", "/T2", "/N3.4", "/D4", "/$5", "/t6", "/n7", "/$8"};
  const std::vector<Field> fields = {{0}, {1}, {2, 4, 0}, {3}, {4}, {5}, {6}, {7}};
  const std::vector<std::string> changed = {"/$1", "/T2", "/N3 4", "/D4",
                                            "/$5", "/t6", "/n7",   "/$8"};
  const auto lists = [](OptionState& o) {
    o.time_fields[0] = 1;
    o.time_fields[1] = 5;
    o.time_last = 1;
    o.numeric_fields[0] = 2;
    o.numeric_fields[1] = 6;
    o.numeric_last = 1;
    o.date_fields[0] = 3;
    o.date_last = 0;
    std::snprintf(o.current_year_text.data(), o.current_year_text.size(), "%d",
                  platform::current_year());
  };
  std::vector<FieldCase> cases = {{eight, fields, "", changed, lists}};
  // A ninth of any of the four options is fatal and adds nothing to any list; its number is
  // not read, so a ninth '/$0' gets no message of its own.
  for (const char* ninth : {"/$9", "/T9", "/n9.2", "/D-9", "/$0"}) {
    std::vector<std::string> arguments = eight;
    arguments.push_back(ninth);
    std::vector<std::string> after = changed;
    after.push_back(ninth);
    cases.push_back({arguments, fields, fatal(kTooMany, ninth), after, lists});
  }
  check(cases);
}

// The C option's field number is read before the list is found full: a ninth valid number
// gets the one TOO MANY message and leaves the eight entries as they were.
TEST(FieldArguments, NinthFoldFieldLeavesTheFullListAlone) {
  std::vector<std::string> arguments;
  for (int i = 1; i <= 8; ++i) arguments.push_back("/C" + std::to_string(i));
  arguments.push_back("/C-3");
  const testing_support::OptionRun run = parse_options(arguments);
  EXPECT_EQ(7, run.options.fold_last);
  EXPECT_EQ((FieldList{0, 1, 2, 3, 4, 5, 6, 7}), run.options.fold_fields);
  EXPECT_EQ(-1, run.options.stop_flag);
  EXPECT_EQ(fatal(kTooMany, "/C-3"), run.errors);
}

}  // namespace
