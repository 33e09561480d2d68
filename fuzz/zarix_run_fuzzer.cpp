// A whole zarix run in process on arbitrary arguments and input, with a small memory budget.
//
// Input: byte 0 chooses the argument count (low 4 bits) and the budget (high 4 bits); then that
// many zero-ended arguments; the rest is standard input. Checked: the exit status is one the
// program can give; a stopped run writes nothing to standard output; a sorted run writes
// exactly the lines it read (blank ones empty), and without arguments in key order.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/text_stream.h"
#include "sort/run.h"

namespace {

using fuzz_support::check;

// From too small for one line to 64 KiB: the string space and table limits are reached often.
constexpr std::int64_t kBudgets[16] = {1025, 1100, 1306, 1307, 1449,  1534,  1800,  2048,
                                       3000, 4096, 6000, 8192, 16384, 32768, 65536, 65536};

bool names_help(fuzz_support::Arguments& arguments) {
  char** vector = arguments.vector();
  for (int i = 0; i < arguments.count(); ++i) {
    const char* a = vector[i];
    if ((a[0] == '/' || a[0] == '-') && (a[1] == 'H' || a[1] == 'h')) return true;
  }
  return false;
}

// The key of a line with no options: the line upper-cased, or the blank-line text.
std::string default_key(const std::string& text) {
  if (text.empty()) return "\x01 \x01 \x01 \x01 \x01 \x01 \x01 \x01";
  std::string key = text;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return key;
}

bool key_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz_support::Arguments arguments = fuzz_support::take_arguments(rest, data[0] & 0x0F);
  const std::int64_t budget = kBudgets[data[0] >> 4];
  const bool help = names_help(arguments);
  const std::string raw(rest);

  std::string output_text, error_text;
  platform::TextInput input = platform::input_from_text(raw, 4096);
  platform::TextOutput output = platform::output_to_text(output_text, 4096);
  platform::TextOutput errors = platform::output_to_text(error_text, 4096);
  const int status =
      sort::run_zarix(arguments.count(), arguments.vector(), budget, input, output, errors);

  check(status == sort::kSorted || status == sort::kStopped, "exit status 0 or 1");
  if (help) return 0;  // the help screen goes to standard output
  if (status == sort::kStopped) {
    check(output_text.empty(), "a stopped run writes nothing");
    check(!error_text.empty(), "a stopped run says why");
    return 0;
  }

  // What was read: every line, blank ones (empty, or beginning with a space or a tab) empty.
  std::vector<std::string> read;
  for (const auto& line : fuzz_support::model_lines(fuzz_support::cleaned_input(raw), 135)) {
    const bool blank = line.text.empty() || line.text[0] == ' ' || line.text[0] == '\t';
    check(blank || line.text.size() < 134, "no line too long in a sorted run");
    read.push_back(blank ? std::string() : line.text);
  }
  std::vector<std::string> written;
  check(fuzz_support::split_output(output_text, written), "every line ends with a line feed");
  if (arguments.count() == 0) {
    for (std::size_t i = 1; i < written.size(); ++i) {
      check(!key_less(default_key(written[i]), default_key(written[i - 1])), "key order");
    }
  }
  std::sort(read.begin(), read.end());
  std::sort(written.begin(), written.end());
  check(read == written, "the lines written are the lines read");
  return 0;
}
