// The input phase of zarix: the line store is set up, then every line of standard input is read
// and stored with its key, with the threads of the pool taking part.
//
// Standard input is read in large batches (batch_feed.h) and each batch is stored by the batch
// store (batch_store.h), which hands every line that could raise a message to the input loop's
// own steps. A terminal, an input that has already been read from, a string space too small for
// the first line, and a run whose batch buffers cannot be had, are read by the input loop that
// takes one line at a time (store.h). Either way the same lines, keys and messages result.
#pragma once

#include <cstdint>

#include "sort/options/messages.h"
#include "sort/options/option_state.h"
#include "sort/store/input/input_tuning.h"
#include "sort/store/lines/store.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// Reads and stores the lines of store.reader's input while stop_flag is 0 and input remains,
// as read_all_lines does.
void read_input(LineStore& store, OptionState& options, Console& console, WorkPool& pool,
                const InputTuning& tuning = {});

// The whole input phase: set_up_line_store, then read_input. Returns false when the block
// cannot be claimed, or cannot be backed as it fills; the caller ends the run then.
bool store_lines(LineStore& store, OptionState& options, Console& console, std::int64_t budget,
                 WorkPool& pool, const InputTuning& tuning = {});

}  // namespace sort
