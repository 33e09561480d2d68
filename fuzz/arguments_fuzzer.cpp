// The argument parser followed by the key window derivation on arbitrary argument vectors
// (the input split at zero bytes), checked against the invariants every later phase relies on.
#include <array>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/text_stream.h"
#include "sort/options/arguments.h"
#include "sort/options/key_window.h"
#include "sort/state/messages.h"
#include "sort/state/option_state.h"
#include "tests/memory_streams.h"

namespace {

using fuzz_support::check;

bool is_flag(std::int16_t value) {
  return value == 0 || value == -1;
}

// A list's counter names its last used entry; the entries after it are unused.
void check_list(const sort::FieldList& list, std::int16_t last, const char* what) {
  // A counter of -1 means an empty list. The range is checked first because check aborts on
  // failure, so the loop below starts between 0 and kListEntries and never indexes before the
  // list. With last = 1, entries 0 and 1 may hold anything and entry 2 onwards must be -1.
  check(last >= -1 && last < sort::kListEntries, what);
  for (int i = last + 1; i < sort::kListEntries; ++i) check(list[i] == -1, what);
}

void check_state(const sort::OptionState& o, const sort::Console& console) {
  check(is_flag(o.stop_flag) && is_flag(o.keep_case) && is_flag(o.reverse_all) &&
            is_flag(o.right_justify) && is_flag(o.left_justify) && is_flag(o.date_order_flag),
        "flags hold 0 or -1");
  check(!console.fatal_reported || o.stop_flag == -1, "a fatal error sets stop_flag");
  // These three lists share field_last, so entry i of each describes the same selected field, and
  // the width and decimals lists must also be -1 past the last selection.
  check_list(o.sort_fields, o.field_last, "sort_fields");
  check_list(o.field_width, o.field_last, "field_width");
  check_list(o.field_decimals, o.field_last, "field_decimals");
  check_list(o.time_fields, o.time_last, "time_fields");
  check_list(o.date_fields, o.date_last, "date_fields");
  check_list(o.numeric_fields, o.numeric_last, "numeric_fields");
  check_list(o.reverse_fields, o.reverse_last, "reverse_fields");
  check_list(o.fold_fields, o.fold_last, "fold_fields");
  // Time, date and numeric fields are selections too: together no more than field_last + 1.
  check(o.time_last + o.date_last + o.numeric_last + 3 <= o.field_last + 1,
        "typed fields are among the selected ones");
  bool terminated = false;
  for (char c : o.current_year_text) terminated = terminated || c == '\0';
  check(terminated, "the year text is zero-terminated");
  // The ranges and exclusions below are required only of a command line that lets the run go on;
  // with stop_flag at -1 the window values are not checked.
  if (o.stop_flag == 0) {
    check(o.key_start >= 0 && o.key_start <= 134, "key_start in range");
    check(o.key_width >= 1 && o.key_width <= 134, "key_width in range");
    // -1 stands for a value that was not given, so each of these three checks fails only when both
    // of its options are present.
    check(!(o.column_second != -1 && o.width_arg != -1), "no second column with a width");
    check(!(o.field_last != -1 && o.column_second != -1), "no second column with fields");
    check(!(o.field_last != -1 && o.width_arg != -1), "no width with fields");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_support::Arguments arguments = fuzz_support::split_arguments(bytes);
  char** vector = arguments.vector();
  std::vector<std::string> before;
  // Copies are taken before the parse, which may write into these mutable texts.
  for (int i = 0; i < arguments.count(); ++i) before.emplace_back(vector[i]);

  std::string output_text, error_text;
  platform::TextOutput output = testing_support::output_to_text(output_text, 4096);
  platform::TextOutput errors = testing_support::output_to_text(error_text, 4096);
  sort::Console console{&output, &errors};
  sort::OptionState options;
  sort::parse_arguments(options, console, arguments.count(), vector);
  sort::derive_key_window(options, console);
  check_state(options, console);

  // The parser changes an argument only by turning points into blanks.
  for (int i = 0; i < arguments.count(); ++i) {
    // The text is read up to its first zero byte, so a zero written inside an argument shows up as
    // a shorter length. Equal lengths also keep before[i][k] in range in the loop below.
    const std::string after(vector[i]);
    check(after.size() == before[i].size(), "an argument keeps its length");
    for (std::size_t k = 0; k < after.size(); ++k) {
      check(after[k] == before[i][k] || (before[i][k] == '.' && after[k] == ' '),
            "only points become blanks");
    }
  }
  return 0;
}
