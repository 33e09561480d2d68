// The input phase of zarix: the line store is set up, then every line of standard input is read
// and stored with its key, with the threads of the run's pool taking part.
//
// Standard input is read in large batches (batch_feed.h) and each batch is stored by the batch
// store (batch_store.h), which hands every line that could raise a message to the input loop's
// own steps. A terminal, an input that has already been read from, a string space too small for
// the first line, and a run whose batch buffers cannot be had, are read by the input loop that
// takes one line at a time (store.h). Either way the same lines, keys and messages result.
#pragma once

#include "sort/plan/zarix_run.h"
#include "sort/store/lines/store.h"

namespace sort {

// Reads and stores the lines of the run's standard input (console.input, which the one-line
// reader is set to read) while stop_flag is 0 and input remains, as read_all_lines does; a
// regular file is read into the block's file copy where the store has one (store.copy). A file
// smaller than the plan's shared_file_bytes is read and stored by one thread.
void read_input(LineStore& store, ZarixRun& run);

// The whole input phase over the run's standard input: set_up_line_store, with a file copy
// where the input is a regular file and the keys are read from the texts, then read_input.
// Returns false when the block cannot be claimed, or cannot be backed as it fills; the caller
// ends the run then.
bool store_lines(LineStore& store, ZarixRun& run);

}  // namespace sort
