// The input loop with threads: the same lines, keys, limits and messages as read_all_lines,
// with every thread of the pool taking part.
//
// Standard input is read in large batches (input_source.h). Each batch is cut into parts at
// line feeds. In a first round each thread finds the lines of its parts exactly as the
// one-line reader would find them (a line ends at its line feed or after 134 characters; a zero
// byte cuts its text) and measures what each takes of string space. The parts' places then
// follow from the sizes of the parts before them, and in a second round each thread writes
// the texts and keys of its parts straight into string space and their pairs into the table.
//
// A part that holds a line the loop would refuse (too long), a key that would stop it
// (composite too long), or that might reach the end of the table or of string space, is not
// stored by the threads: from that part on the batch goes through the input loop's own steps
// (store.h), one line after the other, which write the messages. So every message comes at the
// same line and in the same order as from read_all_lines, and the threads never write one.
#pragma once

#include <cstddef>

#include "sort/options/messages.h"
#include "sort/options/option_state.h"
#include "sort/store/input/input_source.h"
#include "sort/store/lines/store.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

struct InputTuning {
  ReadTuning read;
  // A batch of a file has at most this many bytes for each thread, so that with few threads
  // a batch stays in the processor's caches from its reading to its storing.
  std::size_t batch_bytes_per_thread = std::size_t{512} << 10;
  std::size_t part_bytes = std::size_t{1} << 16;  // a part has at least this many bytes
};

// Reads and stores the lines of store.reader's input while stop_flag is 0 and input remains,
// as read_all_lines does. A terminal, and an input that has already been read from, are read
// by read_all_lines itself.
void read_lines_in_parallel(LineStore& store, OptionState& options, Console& console,
                            WorkPool& pool, const InputTuning& tuning = {});

// The whole input phase: set_up_line_store, then the input loop with the threads of `pool` and
// the buffer sizes of `tuning`. Returns false when the block cannot be claimed, or cannot be
// backed as it fills; the caller ends the run then.
bool store_lines(LineStore& store, OptionState& options, Console& console, std::int64_t budget,
                 WorkPool& pool, const InputTuning& tuning = {});

}  // namespace sort
