// Line reading on arbitrary bytes with arbitrary line and input buffer sizes, checked line by line
// against the plain model of the text-stream and line rules (fuzz_support.h).
//
// Input: byte 0 chooses the line buffer size (2 to 201, or the programs' 133 and 135), byte 1
// the size of the input's buffer (1 to 255, or the programs' usual one); the rest is the input.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "fuzz/fuzz_support.h"
#include "platform/text_stream.h"
#include "tests/memory_streams.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int choice = data[0];
  const int buffer_size = choice < 200 ? 2 + choice : (choice % 2 == 0 ? 133 : 135);
  const std::size_t input_buffer_bytes = data[1] == 255 ? platform::kInputBufferBytes : 1 + data[1];
  const std::string_view raw(reinterpret_cast<const char*>(data) + 2, size - 2);

  platform::TextInput input = testing_support::input_from_text(raw, input_buffer_bytes);
  common::LineReader reader{&input};
  const auto expected = fuzz_support::model_lines(fuzz_support::cleaned_input(raw),
                                                  static_cast<std::size_t>(buffer_size));
  // Exactly the buffer's size, so that the sanitizer sees a write past its end.
  auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(buffer_size));
  std::size_t index = 0;
  while (!reader.end_of_input) {
    check(index < expected.size(), "no more lines than the model reads");
    std::memset(buffer.get(), 0x55, static_cast<std::size_t>(buffer_size));
    const int length = common::read_text_line(reader, buffer.get(), buffer_size);
    const fuzz_support::ModelLine& line = expected[index++];
    check(length == static_cast<int>(line.text.size()), "length is the text up to a zero byte");
    check(std::memcmp(buffer.get(), line.stored.data(), line.stored.size()) == 0,
          "the bytes stored");
    check(buffer[line.stored.size()] == '\0', "a zero byte after the bytes stored");
    check(reader.end_of_input == (index == expected.size()), "end of input with the last line");
  }
  check(index == expected.size(), "as many lines as the model reads");
  // Once at the end, every read is empty and the state stays.
  check(common::read_text_line(reader, buffer.get(), buffer_size) == 0, "empty after the end");
  check(buffer[0] == '\0' && reader.end_of_input, "stays at the end");
  return 0;
}
