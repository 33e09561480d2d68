// A whole quilmard run in process on arbitrary arguments and input, compared byte for byte with
// a plain model of its options and filter rules.
//
// Input: byte 0 chooses the argument count (low 4 bits); then that many zero-ended arguments;
// the rest is standard input.
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dirclean/run.h"
#include "fuzz/fuzz_support.h"
#include "platform/text_stream.h"
#include "tests/memory_streams.h"

namespace {

using fuzz_support::check;
using fuzz_support::occurrences;

// What the arguments ask for; the initial values are those of a run without options. pass_id_line
// is not settled by the arguments alone: model_filter can set it part-way through the input.
struct Model {
  bool stop_run = false;
  bool rejected = false;
  int helps = 0;
  bool filtering = true;
  bool pass_id_line = false;
  bool mark_id_line = false;
  bool strip_marker = false;
  bool shorten_id_line = false;
  // Lines are read with a 133-byte buffer and so hold at most 132 characters, which makes this
  // default cut nothing.
  int cut_column = 132;
  std::vector<std::string> messages;  // the end of each unrecognized-option message, in order
};

// Integer reading: the C library's in the "C" locale, saturated at 32 bits, low 16 bits kept.
void read_cut_column(const char* text, int& value) {
  char* end = nullptr;
  long long number = std::strtoll(text, &end, 0);
  // Without a number the column keeps its value, so a bare /X leaves 132 or what an earlier option
  // set.
  if (end == text) return;
  if (number > INT32_MAX) number = INT32_MAX;
  if (number < INT32_MIN) number = INT32_MIN;
  // 65546 becomes 10, and 40000 becomes -25536, which cut treats as no cut at all.
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(number & 0xFFFF));
}

void model_arguments(Model& m, int count, char** arguments) {
  for (int i = 0; i < count; ++i) {
    const char* a = arguments[i];
    // An empty argument is passed over here too, which keeps a[1] from being read past its zero
    // byte; a lone - or / goes on to the default case and is rejected.
    if (a[0] != '/' && a[0] != '-') continue;
    switch (a[1]) {
      case 'H':
      case 'h':
        m.stop_run = true;
        ++m.helps;
        break;
      case 'K':
        m.mark_id_line = m.pass_id_line = true;
        break;
      case 'k':
        m.pass_id_line = true;
        break;
      case 'R':
      case 'r':
        // Options act in order: /X /R filters, while /R /X does not.
        m.filtering = m.strip_marker = true;
        break;
      case 'S':
      case 's':
        m.shorten_id_line = true;
        break;
      case 'X':
        m.filtering = false;
        read_cut_column(a + 2, m.cut_column);
        break;
      case 'x':
        read_cut_column(a + 2, m.cut_column);
        break;
      default:
        m.stop_run = m.rejected = true;
        m.messages.push_back(std::string("\n ERROR: UNRECOGNIZED COMMAND: ") + a + "\n");
    }
  }
}

std::string cut(const std::string& text, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= text.size()) return text;
  return text.substr(0, static_cast<std::size_t>(column));
}

std::string model_filter(Model& m, const std::string& raw) {
  std::string out;
  for (const auto& line : fuzz_support::model_lines(fuzz_support::cleaned_input(raw), 133)) {
    std::string text = line.text;
    if (!m.filtering) {
      out += cut(text, m.cut_column) + "\n";
      continue;
    }
    if (m.strip_marker && !text.empty() && text[0] == '!') {
      // erase takes at most what is there, so "!a" becomes empty. The shortened text goes through
      // the tests below, and pass_id_line stays set for every later line.
      text.erase(0, 3);
      m.pass_id_line = true;
    }
    // This test comes before the one that drops lines, so a line such as "  i" is kept once
    // pass_id_line is set; it is also written without the column cut.
    if (text.size() > 2 && text[2] == 'i' && m.pass_id_line) {
      if (m.shorten_id_line) text.erase(0, 14);
      out += (m.mark_id_line ? "! !" : "") + text + "\n";
      continue;
    }
    if ((!text.empty() && text[0] == ' ') || (text.size() > 13 && text[13] == '<')) continue;
    out += cut(text, m.cut_column) + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Up to 15 arguments are taken and rest is moved past them, so raw must be copied afterwards.
  fuzz_support::Arguments arguments = fuzz_support::take_arguments(rest, data[0] & 0x0F);
  const std::string raw(rest);
  Model model;
  model_arguments(model, arguments.count(), arguments.vector());

  std::string output_text, error_text;
  platform::TextInput input = testing_support::input_from_text(raw, 4096);
  platform::TextOutput output = testing_support::output_to_text(output_text, 4096);
  platform::TextOutput errors = testing_support::output_to_text(error_text, 4096);
  const int status =
      dirclean::run_quilmard(arguments.count(), arguments.vector(), input, output, errors);

  check(status == (model.rejected ? dirclean::kFailed : dirclean::kFiltered), "exit status");
  // Each message is its banner line and then its fixed text with the argument, in order.
  std::size_t at = 0;
  for (const std::string& message : model.messages) {
    at = error_text.find(message, at);
    check(at != std::string::npos, "the unrecognized-option messages, in order");
    // Moving past each match makes two equal messages need two occurrences.
    at += message.size();
  }
  check(!model.messages.empty() || error_text.empty(), "no message without a rejected option");
  if (model.stop_run) {
    // Help and rejected options both end the run before any filtering, so the output is matched by
    // its count of help texts, which is zero when options were only rejected.
    check(occurrences(output_text, " dir | quilmard /K | zarix /$2.3 /$1 > dirfile <Enter>\n") ==
              static_cast<std::size_t>(model.helps),
          "one help text for each help option, and nothing else");
    return 0;
  }
  check(output_text == model_filter(model, raw), "the lines written are the model's");
  return 0;
}
