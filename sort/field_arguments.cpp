/*
 * Turns field-number arguments into entries of the option state's lists. parse_field_argument
 * first adds an entry, directly or through add_field_number and append_entry, then checks it
 * against the other options, and at the end takes it back if anything refused it. The checks do
 * not stop at the first problem, so one argument can give several messages.
 */
#include "sort/field_arguments.h"

#include <cstring>

#include "common/chars.h"

namespace sort {

bool append_entry(FieldList& list, std::int16_t& last, std::int16_t value) {
  // The last used index is -1 for an empty list, so a full one has it at kListEntries - 1.
  if (last >= kListEntries - 1) return false;
  ++last;
  list[static_cast<std::size_t>(last)] = value;
  return true;
}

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

void report_too_many_fields(OptionState& options, Console& console, const char* argument) {
  report_fatal(console, options, "\nFATAL ERROR: TOO MANY FIELD NUMBER ARGUMENTS - ", argument);
}

FieldArgument parse_field_argument(OptionState& options, Console& console, char* argument) {
  FieldArgument result;
  // Both the point to roll back to and the sign of whether an earlier argument selected a field.
  const std::int16_t last_before = options.field_last;
  bool refused = false;
  bool read = false;

  if (options.field_last >= kListEntries - 1) {
    report_too_many_fields(options, console, argument);
    refused = true;
  } else {
    // The first two points become blanks; a third one ends the number in front of it.
    if (common::blank_out(argument, '.', 2) > 0) {
      // Skips the switch and option characters. '/$3.10.2' now reads as 3, 10 and 2, which stores
      // index 2, width 10 and decimals 2.
      const char* text = argument + 2;
      std::int16_t width = 0;
      std::int16_t decimals = 0;  // 0 when there is no number for it
      common::read_integer16(text, result.number);
      // A width that cannot be read leaves the entry without one, as the plain form has.
      const bool has_width = common::read_integer16(text, width);
      if (has_width) common::read_integer16(text, decimals);
      // The three lists share this index, and the check for a full list above keeps it in range.
      const auto position = static_cast<std::size_t>(options.field_last + 1);
      options.sort_fields[position] = field_index(result.number);
      options.field_width[position] = has_width ? absolute_value(width) : std::int16_t{-1};
      options.field_decimals[position] = absolute_value(decimals);
      options.field_last = static_cast<std::int16_t>(position);
    } else {
      // This form writes no width or decimals.
      result.number =
          add_field_number(options, console, argument + 2, options.sort_fields, options.field_last);
    }
    read = true;
    // A dotted argument with number 0 has already stored index -1, which the loop below must
    // remove. A plain one stored nothing and has had its own message, so this is its second.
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
  // The number is also 0 when the list was full and nothing was read, so read keeps that case out.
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

}  // namespace sort
