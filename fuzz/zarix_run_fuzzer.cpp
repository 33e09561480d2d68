// A whole zarix run in process on arbitrary arguments and input, with a small memory budget,
// compared with a plain model of the run: the option state as the parser leaves it (the parser
// and the field keys have targets of their own), then the line store's limits, the window keys
// and the comb sort written out step by step. The output and the exit status must be the
// model's, byte for byte and line for line, equal keys included.
//
// Input: byte 0 chooses the argument count (low 4 bits) and the budget (high 4 bits); then that
// many zero-ended arguments; the rest is standard input.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/text_stream.h"
#include "sort/fields/fields.h"
#include "sort/options/arguments.h"
#include "sort/options/key_window.h"
#include "sort/run/run.h"
#include "sort/state/option_state.h"
#include "tests/memory_streams.h"

namespace {

using fuzz_support::check;

// From too small for one line to 64 KiB: the string space and table limits are reached often.
constexpr std::int64_t kBudgets[16] = {1025, 1100, 1306, 1307, 1449,  1534,  1800,  2048,
                                       3000, 4096, 6000, 8192, 16384, 32768, 65536, 65536};

const std::string kBlankText = "\x01 \x01 \x01 \x01 \x01 \x01 \x01 \x01";

bool names_help(fuzz_support::Arguments& arguments) {
  char** vector = arguments.vector();
  for (int i = 0; i < arguments.count(); ++i) {
    const char* a = vector[i];
    if ((a[0] == '/' || a[0] == '-') && (a[1] == 'H' || a[1] == 'h')) return true;
  }
  return false;
}

bool is_white_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

struct ModelLine {
  std::string text;  // as written: empty for a blank line
  std::string key;
};

struct ModelRun {
  bool stopped = false;  // a fatal error
  std::vector<ModelLine> lines;
};

// The key of one line: its window, upper-cased unless keep_case, cut at key_width, justified
// on request; in field mode the field key builder makes it from the window.
std::string model_key(sort::OptionState& o, const std::string& line, bool blank,
                      sort::Console& console, sort::FieldSlots& slots) {
  std::string window = blank ? kBlankText : line;
  const std::size_t start = static_cast<std::size_t>(std::max<int>(o.key_start, 0));
  window = start < window.size() ? window.substr(start) : std::string();
  if (o.keep_case == 0) {
    for (char& c : window) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
  }
  const std::size_t width = static_cast<std::size_t>(std::clamp<int>(o.key_width, 0, 134));
  window = window.substr(0, width);
  if (o.field_last != -1) {
    char text[135];
    char key[135];
    std::memcpy(text, window.c_str(), window.size() + 1);
    int too_long = 0;
    const std::int32_t size = sort::compose_field_key(o, slots, text, blank, key, too_long);
    sort::report_composite_too_long(o, console, too_long);
    return std::string(key, static_cast<std::size_t>(size - 1));
  }
  if (window.size() < width && o.right_justify != 0) {
    return std::string(width - window.size(), ' ') + window;
  }
  if (window.size() < width && o.left_justify != 0) {
    std::size_t skip = 0;
    while (skip < window.size() && is_white_space(window[skip])) ++skip;
    window.erase(0, skip);
    return window + std::string(width - window.size(), ' ');
  }
  return window;
}

// The input loop with its three limits, over the block of `budget` - 1024 bytes.
ModelRun model_store(sort::OptionState& o, sort::Console& console, std::int64_t budget,
                     const std::string& raw) {
  ModelRun run;
  const std::int64_t block = budget - 1024;
  const std::int64_t divisor = std::int64_t{o.bytes_per_entry_a} + o.bytes_per_entry_b;
  const std::int64_t capacity = divisor > 0 ? block / divisor : 0;
  const std::int64_t space = block - 4 * capacity;
  std::int64_t next_free = 0;
  std::int64_t entries = 0;
  sort::FieldSlots slots;
  for (const auto& line : fuzz_support::model_lines(fuzz_support::cleaned_input(raw), 135)) {
    if (o.stop_flag != 0) break;
    if (next_free + 270 >= space) {
      run.stopped = true;
      break;
    }
    const bool blank = line.text.empty() || line.text[0] == ' ' || line.text[0] == '\t';
    if (!blank && line.text.size() == 134) {
      run.stopped = true;
      break;
    }
    next_free += static_cast<std::int64_t>(line.text.size()) + 1;
    if (entries + 2 > capacity) {
      run.stopped = true;
      break;
    }
    entries += 2;
    ModelLine stored{blank ? std::string() : line.text, {}};
    stored.key = model_key(o, line.text, blank, console, slots);
    next_free += static_cast<std::int64_t>(stored.key.size()) + 1;
    run.lines.push_back(std::move(stored));
  }
  if (o.stop_flag != 0) run.stopped = true;  // a composite too long
  return run;
}

int compare_keys(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The comb sort step by step: shrink factor 1.3, a gap of 9 or 10 becomes 11.
void model_comb_sort(std::vector<ModelLine>& lines, bool descending) {
  const std::int64_t n = static_cast<std::int64_t>(lines.size());
  std::int64_t gap = n;
  for (;;) {
    gap = gap > 0 ? (10 * gap - 1) / 13 : 0;
    if (gap == 0) gap = 1;
    if (gap == 9 || gap == 10) gap = 11;
    std::int64_t exchanges = 0;
    for (std::int64_t j = 0; j < n - gap; ++j) {
      const int order = compare_keys(lines[j].key, lines[j + gap].key);
      if (descending ? order < 0 : order > 0) {
        std::swap(lines[j], lines[j + gap]);
        ++exchanges;
      }
    }
    if (exchanges == 0 && gap <= 1) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view argument_bytes = rest;
  fuzz_support::Arguments arguments = fuzz_support::take_arguments(rest, data[0] & 0x0F);
  const std::int64_t budget = kBudgets[data[0] >> 4];
  const bool help = names_help(arguments);
  const std::string raw(rest);

  std::string output_text, error_text;
  platform::TextInput input = testing_support::input_from_text(raw, 4096);
  platform::TextOutput output = testing_support::output_to_text(output_text, 4096);
  platform::TextOutput errors = testing_support::output_to_text(error_text, 4096);
  sort::ResourcePlan plan;
  plan.budget = budget;
  // One thread for inputs of even length, four for the others: starting threads is most of a
  // small run's cost, and both kinds of run must give the model's result.
  plan.threads = size % 2 == 0 ? 1 : 4;
  const int status =
      sort::run_zarix(arguments.count(), arguments.vector(), plan, input, output, errors);

  check(status == sort::kSorted || status == sort::kStopped, "exit status 0 or 1");
  if (help) return 0;  // the help screen goes to standard output and takes a key of the input

  // The model, from a fresh copy of the arguments (the run may have changed its copy).
  std::string_view again = argument_bytes;
  fuzz_support::Arguments copy = fuzz_support::take_arguments(again, data[0] & 0x0F);
  std::string model_output_text, model_error_text;
  platform::TextOutput model_output = testing_support::output_to_text(model_output_text, 4096);
  platform::TextOutput model_errors = testing_support::output_to_text(model_error_text, 4096);
  sort::Console console{&model_output, &model_errors};
  sort::OptionState options;
  sort::parse_arguments(options, console, copy.count(), copy.vector());
  sort::derive_key_window(options, console);
  ModelRun model = model_store(options, console, budget, raw);
  const bool stopped = console.fatal_reported || model.stopped;

  check(status == (stopped ? sort::kStopped : sort::kSorted), "exit status as the model's");
  if (stopped) {
    check(output_text.empty(), "a stopped run writes nothing");
    check(!error_text.empty(), "a stopped run says why");
    return 0;
  }
  model_comb_sort(model.lines, options.reverse_all != 0);
  std::string expected;
  for (const ModelLine& line : model.lines) expected += line.text + "\n";
  check(output_text == expected, "the lines written, in the model's order");
  return 0;
}
