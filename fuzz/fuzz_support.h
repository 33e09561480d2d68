// Helpers shared by the fuzz targets: argument vectors cut from fuzz input, and a plain model
// of the text-stream and line-reading rules that the targets check the programs against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_support {

// Stops the target with a message; libFuzzer reports the abort as a finding and keeps the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

// How many times `part` stands in `text`, overlapping occurrences included.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// An argument vector as the programs get it: mutable texts, each in an allocation of exactly
// its own size, and an array of exactly `count` pointers, so that the sanitizer catches any
// read or write past an argument or past the last one.
class Arguments {
 public:
  void add(std::string_view text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) copy[i] = text[i];
    copy[text.size()] = '\0';
    texts_.push_back(std::move(copy));
  }
  int count() const { return static_cast<int>(texts_.size()); }
  // The pointer array, rebuilt on each call.
  char** vector() {
    pointers_ = std::make_unique<char*[]>(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i) pointers_[i] = texts_[i].get();
    return pointers_.get();
  }

 private:
  std::vector<std::unique_ptr<char[]>> texts_;
  std::unique_ptr<char*[]> pointers_;
};

// Splits `bytes` into arguments, each ended by a zero byte; a rest without a final zero byte is
// one more argument when it is not empty. "a\0\0b" gives "a", "" and "b"; "" gives none.
inline Arguments split_arguments(std::string_view bytes) {
  Arguments arguments;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') {
      arguments.add(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < bytes.size()) arguments.add(bytes.substr(start));
  return arguments;
}

// Takes up to `count` zero-ended arguments from the front of `bytes` and leaves the rest there.
inline Arguments take_arguments(std::string_view& bytes, int count) {
  Arguments arguments;
  for (int i = 0; i < count && !bytes.empty(); ++i) {
    std::size_t end = bytes.find('\0');
    if (end == std::string_view::npos) end = bytes.size();
    arguments.add(bytes.substr(0, end));
    bytes.remove_prefix(end < bytes.size() ? end + 1 : end);
  }
  return arguments;
}

// The input as the programs see it: nothing from the first Ctrl-Z on, and no carriage returns.
inline std::string cleaned_input(std::string_view raw) {
  std::string clean;
  for (char c : raw) {
    if (c == '\x1A') break;
    if (c != '\r') clean.push_back(c);
  }
  return clean;
}

// One line as the line reader returns it: the bytes stored (up to size - 1, without the line
// feed) and the text, which ends at the first zero byte.
struct ModelLine {
  std::string stored;
  std::string text;
};

// The lines a program reads from `clean` with a buffer of `size` bytes (at least 2), testing
// for the end of input before each read, so that the read that meets the end yields a line too.
inline std::vector<ModelLine> model_lines(const std::string& clean, std::size_t size) {
  std::vector<ModelLine> lines;
  const std::size_t limit = size - 1;
  std::size_t pos = 0;
  bool end_of_input = false;
  while (!end_of_input) {
    ModelLine line;
    while (line.stored.size() < limit) {
      if (pos == clean.size()) {
        end_of_input = true;
        break;
      }
      char c = clean[pos++];
      if (c == '\n') break;
      line.stored.push_back(c);
    }
    line.text = line.stored.substr(0, line.stored.find('\0'));
    lines.push_back(std::move(line));
  }
  return lines;
}

// The lines of a program's output, each ended by a line feed. Returns false when the output
// does not end with a line feed (and is not empty).
inline bool split_output(const std::string& output, std::vector<std::string>& lines) {
  lines.clear();
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t lf = output.find('\n', start);
    if (lf == std::string::npos) return false;
    lines.push_back(output.substr(start, lf - start));
    start = lf + 1;
  }
  return true;
}

}  // namespace fuzz_support
