// The field key builder on arbitrary option states and lines: field numbers, widths and
// decimals over their whole 16-bit range, lists and counters as the parser can leave them,
// year texts of any length the option state holds, and window texts of up to 134 bytes.
// Checked: nothing is written outside the key's 135 bytes or the slots, the key is at most 134
// characters, and the size returned is the key's length plus one. When no time, date or
// numeric field is named, the key is compared with a plain model of the composite: the words,
// cut at 81 characters, folded and inverted as listed, each padded to its width.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/field_key_model.h"
#include "fuzz/fuzz_support.h"
#include "platform/text_stream.h"
#include "sort/fields/fields.h"
#include "sort/state/option_state.h"
#include "sort/store/lines/store.h"
#include "tests/memory_streams.h"

namespace {

using fuzz_support::check;
using fuzz_support::occurrences;

// Mostly small field numbers, widths and decimals, which make the interesting keys, but every
// 16-bit value now and then.
std::int16_t some_value(FuzzedDataProvider& in, int small_low, int small_high) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return in.ConsumeIntegral<std::int16_t>();
    case 1:
      return in.PickValueInArray<std::int16_t>(
          {-32768, -32767, -2, -1, 0, 7, 8, 9, 80, 81, 82, 133, 134, 135, 32766, 32767});
    default:
      return static_cast<std::int16_t>(in.ConsumeIntegralInRange<int>(small_low, small_high));
  }
}

void fill_list(FuzzedDataProvider& in, sort::FieldList& list, std::int16_t& last, int count) {
  list = sort::kEmptyList;
  last = static_cast<std::int16_t>(count - 1);
  for (int i = 0; i < count; ++i) list[i] = some_value(in, 0, 9);
}

std::int16_t flag(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? -1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  sort::OptionState o;
  o.keep_case = flag(in);
  o.date_order_flag = flag(in);

  // The selections: 1 to 8, of which some are time, date or numeric fields.
  const int selected = in.ConsumeIntegralInRange<int>(1, sort::kListEntries);
  fill_list(in, o.sort_fields, o.field_last, selected);
  for (int i = 0; i < selected; ++i) {
    const bool with_width = in.ConsumeBool();
    o.field_width[i] = with_width ? some_value(in, 0, 40) : -1;
    o.field_decimals[i] = with_width ? some_value(in, 0, 10) : -1;
  }
  // Half the time no time, date or numeric field, so that the key can be checked in full.
  const bool modelled = in.ConsumeBool();
  const int times = modelled ? 0 : in.ConsumeIntegralInRange<int>(0, selected);
  const int dates = modelled ? 0 : in.ConsumeIntegralInRange<int>(0, selected - times);
  const int numbers = modelled ? 0 : in.ConsumeIntegralInRange<int>(0, selected - times - dates);
  fill_list(in, o.time_fields, o.time_last, times);
  fill_list(in, o.date_fields, o.date_last, dates);
  fill_list(in, o.numeric_fields, o.numeric_last, numbers);
  fill_list(in, o.reverse_fields, o.reverse_last,
            in.ConsumeIntegralInRange<int>(0, sort::kListEntries));
  fill_list(in, o.fold_fields, o.fold_last, in.ConsumeIntegralInRange<int>(0, sort::kListEntries));
  const std::string year = std::to_string(in.ConsumeIntegral<std::uint64_t>())
                               .substr(0, in.ConsumeIntegralInRange<std::size_t>(0, 11));
  std::memcpy(o.current_year_text.data(), year.c_str(), year.size() + 1);

  // The window text: a blank line's cut from the blank-line text, or any bytes.
  const bool blank_line = in.ConsumeBool();
  std::string window;
  if (blank_line) {
    const std::string blank = sort::kBlankLineText;
    window = blank.substr(in.ConsumeIntegralInRange<std::size_t>(0, blank.size()),
                          in.ConsumeIntegralInRange<std::size_t>(0, blank.size()));
  } else {
    window = in.ConsumeRemainingBytesAsString();
    window = window.substr(0, std::min<std::size_t>(window.find('\0'), 134));
  }
  // Exactly the sizes the line store gives: the line buffer and the room for the longest key.
  auto text = std::make_unique<char[]>(sort::kLineBufferBytes);
  std::memcpy(text.get(), window.c_str(), window.size() + 1);
  auto key = std::make_unique<char[]>(135);
  auto slots = std::make_unique<sort::FieldSlots>();

  std::string output_text, error_text;
  platform::TextOutput output = testing_support::output_to_text(output_text, 4096);
  platform::TextOutput errors = testing_support::output_to_text(error_text, 4096);
  sort::Console console{&output, &errors};
  int too_long = 0;
  const std::int32_t length =
      sort::compose_field_key(o, *slots, text.get(), blank_line, key.get(), too_long);
  sort::report_composite_too_long(o, console, too_long);

  check(length >= 1 && length <= 135, "the key has 0 to 134 characters");
  check(::strnlen(key.get(), 135) == static_cast<std::size_t>(length - 1),
        "the size returned is the key's length plus one");
  for (const auto& slot : slots->slot) {
    check(::strnlen(slot.data(), slot.size()) < slot.size(), "each slot holds its zero byte");
  }
  check(o.stop_flag == 0 || o.stop_flag == -1, "stop_flag holds 0 or -1");
  check((o.stop_flag == -1) == !error_text.empty(), "stop_flag is set with a message");
  check(output_text.empty(), "nothing is written to standard output");

  if (modelled) {
    int failures = 0;
    const std::string expected = fuzz_support::model_field_key(o, window, failures);
    check(std::string(key.get()) == expected, "the key is the model's composite");
    check(occurrences(error_text,
                      "\nFATAL ERROR: COMPOSITE OF SELECTED FIELDS EXCEEDS MAX LINE "
                      "LENGTH\n") == static_cast<std::size_t>(failures),
          "one message for each field that does not fit");
  }
  return 0;
}
