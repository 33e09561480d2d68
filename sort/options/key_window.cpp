// The key window: the columns of each line that the line store cuts out for its key, derived
// from the column and width arguments and checked against the line limits.
#include "sort/options/key_window.h"

#include <utility>

#include "common/int_reader.h"
#include "sort/state/limits.h"

namespace sort {

namespace {

constexpr std::int32_t kAbsent = -2;  // an absent argument (-1) less 1

}  // namespace

void derive_key_window(OptionState& options, Console& console) {
  if (options.column_second < options.column_first && options.column_second > 0) {
    std::swap(options.column_first, options.column_second);
  }
  // Plain 32-bit locals; key_start and key_width keep 16 bits, and the later checks test the
  // values as stored there.
  const std::int32_t s = std::int32_t{options.column_first} - 1;
  const std::int32_t e = std::int32_t{options.column_second} - 1;
  if (s != kAbsent && (s < 0 || s > kLastStart)) {
    report_fatal(console, options, "\nFATAL ERROR: START COLUMN OUT OF RANGE");
  }
  if (e != kAbsent && (e < 1 || e > kLastEnd)) {
    report_fatal(console, options, "\nFATAL ERROR: END COLUMN OUT OF RANGE");
  }
  options.key_start = common::low_16_bits(s == kAbsent ? 0 : s);

  const std::int32_t d = (e + 1) - s;
  if (d == 0 && s != kAbsent) {
    report_fatal(console, options, "\nFATAL ERROR: DERIVED FIELD WIDTH IS ZERO");
  }
  std::int32_t width = options.width_arg;
  if (d == 0 && options.width_arg == -1) {
    width = kWholeLine - options.key_start;
  } else if (e != kAbsent) {
    width = d;
  }
  options.key_width = common::low_16_bits(width);
  if (options.key_width < 0) {
    options.key_width = common::low_16_bits(kWholeLine - options.key_start);
  }
  if (options.key_width > kWholeLine) {
    report_fatal(console, options, "\nFATAL ERROR: FIELD WIDTH IS EXCESSIVE");
  }
  if (options.key_width == 0) {
    report_fatal(console, options, "\nFATAL ERROR: FIELD WIDTH IS ZERO");
  }
}

}  // namespace sort
