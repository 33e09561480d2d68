#include "sort/options/field_arguments.h"

#include <cstdio>
#include <cstring>

#include "common/chars.h"
#include "platform/platform.h"

namespace sort {

namespace {

// The 0-based index of a field number as scanned.
std::int16_t field_index(std::int16_t number) {
  return common::low_16_bits(std::int32_t{absolute_value(number)} - 1);
}

// Appends `value` to `list`, whose last used entry is `last`. Returns false, and changes
// nothing, when all 8 entries are in use.
bool append_entry(FieldList& list, std::int16_t& last, std::int16_t value) {
  if (last >= kListEntries - 1) return false;
  ++last;
  list[static_cast<std::size_t>(last)] = value;
  return true;
}

// The fatal error of a ninth entry in a field list.
void report_too_many_fields(OptionState& options, Console& console, const char* argument) {
  report_fatal(console, options, "\nFATAL ERROR: TOO MANY FIELD NUMBER ARGUMENTS - ", argument);
}

// Reads one field number from `text` (an argument from its third character on) and appends
// its index to `list`. Returns the number as scanned. A number that is 0 or unreadable gets
// the DEFECTIVE FIELD NUMBER message, quoting `text` alone, sets stop_flag and returns 0. A
// full list is left as it is; the caller, who knows the whole argument, reports it.
std::int16_t add_field_number(OptionState& options, Console& console, const char* text,
                              FieldList& list, std::int16_t& last) {
  std::int16_t number = 0;  // stays 0 when no number can be read
  const char* scan = text;
  common::read_integer16(scan, number);
  if (number == 0) {
    report_fatal(console, options, "\nFATAL ERROR: DEFECTIVE FIELD NUMBER ARGUMENT - ", text);
    return 0;
  }
  append_entry(list, last, field_index(number));
  return number;
}

// A selection that also enters the field in `list`. Every accepted selection also fills
// sort_fields, which holds no more than `list` can, so the typed list has room.
void parse_typed_field(OptionState& options, Console& console, char* argument, FieldList& list,
                       std::int16_t& last) {
  const FieldArgument field = parse_field_argument(options, console, argument);
  if (field.accepted) append_entry(list, last, field_index(field.number));
}

}  // namespace

FieldArgument parse_field_argument(OptionState& options, Console& console, char* argument) {
  FieldArgument result;
  const std::int16_t last_before = options.field_last;
  bool refused = false;
  bool read = false;

  if (options.field_last >= kListEntries - 1) {
    report_too_many_fields(options, console, argument);
    refused = true;
  } else {
    // The first two points become blanks; a third one ends the number in front of it.
    if (common::blank_out(argument, '.', 2) > 0) {
      const char* text = argument + 2;
      std::int16_t width = 0;
      std::int16_t decimals = 0;  // 0 when there is no number for it
      common::read_integer16(text, result.number);
      // A width that cannot be read leaves the entry without one, as the plain form has.
      const bool has_width = common::read_integer16(text, width);
      if (has_width) common::read_integer16(text, decimals);
      const auto position = static_cast<std::size_t>(options.field_last + 1);
      options.sort_fields[position] = field_index(result.number);
      options.field_width[position] = has_width ? absolute_value(width) : std::int16_t{-1};
      options.field_decimals[position] = absolute_value(decimals);
      options.field_last = static_cast<std::int16_t>(position);
    } else {
      result.number =
          add_field_number(options, console, argument + 2, options.sort_fields, options.field_last);
    }
    read = true;
    if (result.number == 0) {
      report_fatal(console, options, "\nFATAL ERROR: DEFECTIVE ARGUMENT - ", argument);
      refused = true;
    }
  }
  if (options.column_second != -1) {
    report_warning(console, "\nWARNING: FIELD NUMBER CONFLICTS WITH COLUMN ARGUMENT, ", argument);
    refused = true;
  }
  if (options.width_arg != -1) {
    report_warning(console, "\nWARNING: FIELD NUMBER CONFLICTS WITH FIELD WIDTH, ", argument);
    refused = true;
  }
  if (read && result.number == 0 && last_before != -1) {
    report_warning(console, "\nWARNING: FIELD NUMBER 0 CONFLICTS WITH OTHER FIELD, ", argument);
  }

  if (refused) {
    // Take back the entry this argument made, if any.
    while (options.field_last > last_before) {
      const auto position = static_cast<std::size_t>(options.field_last);
      options.sort_fields[position] = -1;
      options.field_width[position] = -1;
      options.field_decimals[position] = -1;
      --options.field_last;
    }
  }
  result.accepted = !refused;
  return result;
}

void parse_time_field(OptionState& options, Console& console, char* argument) {
  parse_typed_field(options, console, argument, options.time_fields, options.time_last);
}

void parse_numeric_field(OptionState& options, Console& console, char* argument) {
  parse_typed_field(options, console, argument, options.numeric_fields, options.numeric_last);
}

void parse_date_field(OptionState& options, Console& console, char* argument) {
  std::snprintf(options.current_year_text.data(), options.current_year_text.size(), "%d",
                platform::current_year());
  const FieldArgument field = parse_field_argument(options, console, argument);
  if (!field.accepted) return;
  append_entry(options.date_fields, options.date_last, field_index(field.number));
  if (field.number < 0) options.date_order_flag = -1;
}

void parse_reverse(OptionState& options, Console& console, char* argument) {
  if (std::strlen(argument) == 2) {
    options.reverse_all = -1;
    return;
  }
  std::int16_t number = 0;
  const char* text = argument + 2;
  common::read_integer16(text, number);
  if (number == 0) {
    report_fatal(console, options, "\nFATAL ERROR: DEFECTIVE REVERSE SORT FIELD ARGUMENT - ",
                 argument);
  } else if (!append_entry(options.reverse_fields, options.reverse_last, field_index(number))) {
    report_too_many_fields(options, console, argument);
  }
}

void parse_case(OptionState& options, Console& console, char* argument) {
  options.keep_case = -1;
  if (std::strlen(argument) <= 2) return;
  const bool full = options.fold_last >= kListEntries - 1;
  const std::int16_t number =
      add_field_number(options, console, argument + 2, options.fold_fields, options.fold_last);
  if (number != 0 && full) report_too_many_fields(options, console, argument);
}

}  // namespace sort
