// The option state of zarix: the one record that the command line fills and every later phase
// reads. Flags hold 0 (off) or -1 (on); column and width arguments hold -1 while absent; each
// field list has 8 entries of 0-based field indexes, -1 while unused, and a counter that holds
// the index of its last used entry (-1 while the list is empty).
#pragma once

#include <array>
#include <cstdint>

#include "sort/state/limits.h"

namespace sort {

constexpr int kListEntries = 8;
using FieldList = std::array<std::int16_t, kListEntries>;
constexpr FieldList kEmptyList = {-1, -1, -1, -1, -1, -1, -1, -1};

// Room for the decimal digits of any year and a zero byte.
constexpr int kYearTextBytes = 12;

struct OptionState {
  std::int16_t stop_flag = 0;      // -1 once a fatal error was reported or help was shown
  std::int16_t keep_case = 0;      // -1: keys keep the letter case of the line
  std::int16_t reverse_all = 0;    // -1: descending key order
  std::int16_t right_justify = 0;  // -1: a short window key is right-justified
  std::int16_t left_justify = 0;   // -1: a short window key is left-justified

  std::int16_t column_first = -1;   // first column argument, 1-based
  std::int16_t column_second = -1;  // second column argument, 1-based
  std::int16_t width_arg = -1;      // the bare-number width argument

  std::int16_t key_start = 0;           // 0-based first column of the key window
  std::int16_t key_width = kWholeLine;  // columns of the key window

  FieldList sort_fields = kEmptyList;  // the selected fields, in the order given
  std::int16_t field_last = -1;
  FieldList field_width = kEmptyList;     // per sort_fields position: width, -1 without a point
  FieldList field_decimals = kEmptyList;  // per sort_fields position: decimals

  FieldList time_fields = kEmptyList;
  std::int16_t time_last = -1;
  FieldList date_fields = kEmptyList;
  std::int16_t date_last = -1;
  std::int16_t date_order_flag = 0;  // -1: dates are written day first
  FieldList numeric_fields = kEmptyList;
  std::int16_t numeric_last = -1;
  FieldList reverse_fields = kEmptyList;
  std::int16_t reverse_last = -1;
  FieldList fold_fields = kEmptyList;  // upper-cased even while keep_case is -1
  std::int16_t fold_last = -1;

  std::array<char, kYearTextBytes> current_year_text{};  // empty until a D option

  // The line table gets block size / (a + b) entries.
  std::int32_t bytes_per_entry_a = 60;
  std::int32_t bytes_per_entry_b = 25;
};

}  // namespace sort
