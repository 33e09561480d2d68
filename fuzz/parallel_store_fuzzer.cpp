// The input phase with threads against the one-line reader: on any input, options and budget,
// and with batches, positioned reads and parts of 1 to 256 bytes (so that every boundary falls
// everywhere), both must leave the same store (counts, string space, table) and write the same
// messages with the same flags.
//
// With bit 2 of byte 0 set, standard input is a regular file of these bytes, which the input
// phase reads into its file copy: then the lines as the sort and the output see them (texts and
// keys), the counts, the messages and the flags must be the one-line reader's, where string space
// and the table's offsets differ (the texts stay in the copy).
//
// Input: byte 0 the count of arguments (low 2 bits), byte 1 the budget (1 KiB to 64 KiB),
// bytes 2 to 4 the batch, piece and part sizes, byte 5 the threads (low 2 bits, plus 1) and,
// when its bit 2 is set, standard input as a pipe that gives its bytes in reads of 1 to 32 bytes
// (its high 5 bits, plus 1) into buffers of the batch size; then the arguments, each ended by a
// zero byte; the rest is standard input.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sort/store/input/input_phase.h"
#include "tests/input_phase_run.h"
#include "tests/scripted_stream.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const int argument_count = data[0] & 3;
  const bool from_file = (data[0] & 4) != 0;
  const std::int64_t block_size = 1024 + std::int64_t{data[1]} * 256;
  sort::InputTuning tuning;
  tuning.read.batch_bytes = 1 + data[2];
  tuning.read.piece_bytes = 1 + data[3];
  tuning.part_bytes = 1 + data[4];
  const int threads = 1 + (data[5] & 3);
  const bool from_stream = (data[5] & 4) != 0;
  const std::size_t read_bytes = 1 + (data[5] >> 3);
  tuning.read.stream_batch_bytes = tuning.read.batch_bytes;
  tuning.read.copy_batch_bytes = tuning.read.batch_bytes;
  std::string_view rest(reinterpret_cast<const char*>(data) + 6, size - 6);

  // The arguments, each ended by a zero byte; what follows them is the input.
  std::vector<std::string> texts;
  for (int i = 0; i < argument_count; ++i) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) break;
    texts.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  auto arguments = [&] {
    fuzz_support::Arguments made;
    for (const std::string& text : texts) made.add(text);
    return made;
  };
  fuzz_support::Arguments one_line = arguments();
  fuzz_support::Arguments parallel = arguments();
  using testing_support::run_input_phase;
  const testing_support::InputPhaseOutcome expected =
      run_input_phase(one_line.count(), one_line.vector(), rest, block_size, nullptr, tuning);
  sort::WorkPool pool(threads);
  if (from_file) {
    const testing_support::InputPhaseOutcome in_copy = testing_support::run_input_phase_on_file(
        parallel.count(), parallel.vector(), rest, block_size, pool, tuning);
    check(in_copy.entry_count == expected.entry_count, "the same number of lines");
    check(in_copy.next_free == expected.next_free, "the same next free offset");
    check(in_copy.lines == expected.lines, "the same texts and keys");
    check(in_copy.errors == expected.errors, "the same messages");
    check(in_copy.output == expected.output, "nothing on standard output");
    check(in_copy.stop_flag == expected.stop_flag &&
              in_copy.fatal_reported == expected.fatal_reported,
          "the same flags");
    check(in_copy.end_of_input == expected.end_of_input, "the same end of input");
    return 0;
  }
  platform::TextInput stream = testing_support::scripted_input(std::string(rest), read_bytes);
  const testing_support::InputPhaseOutcome got =
      from_stream
          ? testing_support::run_input_phase_on(parallel.count(), parallel.vector(), stream,
                                                block_size, &pool, tuning)
          : run_input_phase(parallel.count(), parallel.vector(), rest, block_size, &pool, tuning);
  check(got.entry_count == expected.entry_count, "the same number of lines");
  check(got.next_free == expected.next_free, "the same next free offset");
  check(got.written == expected.written, "the same end of what string space holds");
  check(got.written <= got.next_free, "no more written than accounted");
  check(got.space == expected.space, "the same texts and keys in string space");
  check(got.table == expected.table, "the same table");
  check(got.errors == expected.errors, "the same messages");
  check(got.output == expected.output, "nothing on standard output");
  check(got.stop_flag == expected.stop_flag && got.fatal_reported == expected.fatal_reported,
        "the same flags");
  check(got.end_of_input == expected.end_of_input, "the same end of input");
  return 0;
}
