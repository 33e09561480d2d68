#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/memory_streams.h"

namespace {

// Reads lines until the end-of-input state is set, the way both programs loop: the read that
// meets the end of the input yields a line too.
std::vector<std::string> read_all(const std::string& bytes, int size,
                                  std::size_t buffer_bytes = 7) {
  platform::TextInput input = testing_support::input_from_text(bytes, buffer_bytes);
  common::LineReader reader{&input};
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  while (!reader.end_of_input) {
    int length = common::read_text_line(reader, buffer.data(), size);
    EXPECT_EQ(length, static_cast<int>(std::string(buffer.data()).size()));
    lines.emplace_back(buffer.data(), static_cast<std::size_t>(length));
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReaderTest, EndOfInputAfterLineFeedYieldsOneMoreEmptyLine) {
  EXPECT_EQ((Lines{"b", "a", ""}), read_all("b\na\n", 135));
  EXPECT_EQ((Lines{"b", "a"}), read_all("b\na", 135));
  EXPECT_EQ((Lines{""}), read_all("", 135));
  EXPECT_EQ((Lines{"", "", ""}), read_all("\n\n", 135));
}

TEST(LineReaderTest, LongLinesComeBackInPiecesOfSizeLessOne) {
  for (int size : {135, 133}) {
    SCOPED_TRACE(size);
    const std::string fits(static_cast<std::size_t>(size - 2), 'a');
    const std::string full(static_cast<std::size_t>(size - 1), 'b');
    const std::string longer(static_cast<std::size_t>(size), 'c');
    EXPECT_EQ((Lines{fits, ""}), read_all(fits + "\n", size));
    // Exactly size - 1 characters leave the line feed unread: the next read is empty.
    EXPECT_EQ((Lines{full, "", ""}), read_all(full + "\n", size));
    EXPECT_EQ((Lines{full, ""}), read_all(full, size));
    EXPECT_EQ((Lines{longer.substr(1), "c", ""}), read_all(longer + "\n", size));
  }
}

TEST(LineReaderTest, CarriageReturnsAreDroppedWherever) {
  EXPECT_EQ((Lines{"ab", "cd", ""}), read_all("a\rb\r\n\rc\r\rd\r\n\r", 135));
  EXPECT_EQ((Lines{""}), read_all("\r\r\r", 135));
  // A dropped carriage return does not count towards the line's length.
  const std::string almost(131, 'x');
  EXPECT_EQ((Lines{almost, ""}), read_all(almost + "\r\n", 133));
}

TEST(LineReaderTest, CtrlZEndsTheInput) {
  EXPECT_EQ((Lines{"ab"}), read_all("ab\x1A"
                                    "cd\nef\n",
                                    135));
  EXPECT_EQ((Lines{"ab", ""}), read_all("ab\n\x1A"
                                        "cd\n",
                                        135));
  EXPECT_EQ((Lines{""}), read_all("\x1A", 135));
}

TEST(LineReaderTest, ZeroByteCutsTheTextButTheLineIsConsumed) {
  EXPECT_EQ((Lines{"ab", "next", ""}), read_all(std::string("ab\0cd\nnext\n", 11), 135));
  // The bytes after the zero still count towards the size limit.
  std::string zero_then_long = std::string("a\0", 2) + std::string(140, 'z') + "\n";
  EXPECT_EQ((Lines{"a", std::string(8, 'z'), ""}), read_all(zero_then_long, 135));
  EXPECT_EQ((Lines{"", ""}), read_all(std::string("\0\n", 2), 135));
}

TEST(LineReaderTest, ZeroByteIsFoundInWhicheverReadItArrives) {
  // Lines that cross the edges of the input's buffer, with the zero byte before, on or after an
  // edge, and lines without one after a read that held one.
  static const char kBytes[] = "abcdefgh\0ij\nklmnop\nq\0\nrstuvwxyz\n";
  const std::string bytes(kBytes, sizeof kBytes - 1);
  for (std::size_t buffer_bytes : {1, 2, 3, 5, 8, 9, 10, 13, 64}) {
    SCOPED_TRACE(buffer_bytes);
    EXPECT_EQ((Lines{"abcdefgh", "klmnop", "q", "rstuvwxyz", ""}),
              read_all(bytes, 135, buffer_bytes));
  }
}

TEST(LineReaderTest, BytesAboveSevenBitsPassUnchanged) {
  std::string high;
  for (int i = 0x80; i <= 0xFF; ++i) high.push_back(static_cast<char>(i));
  EXPECT_EQ((Lines{high, ""}), read_all(high + "\n", 135, 1 << 16));
}

TEST(LineReaderTest, ReadsAfterTheEndStayEmpty) {
  platform::TextInput input = testing_support::input_from_text("x");
  common::LineReader reader{&input};
  char buffer[8];
  EXPECT_EQ(1, common::read_text_line(reader, buffer, 8));
  EXPECT_TRUE(reader.end_of_input);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0, common::read_text_line(reader, buffer, 8));
    EXPECT_STREQ("", buffer);
  }
}

}  // namespace
