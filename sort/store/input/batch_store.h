// The lines of one batch of input stored with every thread of the pool taking part: the same
// lines, keys, limits and messages as the input loop that reads one line at a time.
//
// The batch is cut into parts at line feeds, and goes through three steps, whatever the number
// of threads. Measure: each thread finds the lines of its parts exactly as the one-line reader
// would find them (a line ends at its line feed or after 134 characters; a zero byte cuts its
// text) and what each takes of string space. Place: in order, each part's first line and offset
// follow from the parts before it. Write: each thread writes the texts and keys of its placed
// parts straight into string space and their pairs into the table. Measuring and writing are
// one pass over a part's reads, which does either or both (a part placed before it is
// measured, below), with the line rules' place_line for every line. With threads, all parts of
// a batch go through each step together; one thread, and a batch of fewer parts than threads,
// takes one part after the other, and a part whose largest possible size fits what is left of
// the block is placed before it is measured, and measured as it is written, in one pass over
// its bytes.
//
// A part that holds a line the loop would refuse (too long), a key that would stop it
// (composite too long), or that might reach the end of the table or of string space, is not
// placed: from its first line on the batch goes through the input loop's own steps (store.h),
// one line after the other, which write the messages. So every message comes at the same line
// and in the same order as from the one-line loop, and the threads never write one.
//
// A batch in the block's file copy holds the file's bytes as they are. Each part checks its own
// for what the input rules would change (a carriage return, a Ctrl-Z) as it is measured, or,
// placed first, before it is written: from the first part that holds one, nothing is placed or
// written, and the feed reads the file from that part's first byte on, cleaned. The parts
// before it are stored as they would be from the cleaned bytes, which are the same.
#pragma once

#include <cstddef>

#include "platform/claim.h"
#include "sort/plan/input_tuning.h"
#include "sort/plan/zarix_run.h"
#include "sort/store/block/line_block.h"
#include "sort/store/input/batch_feed.h"
#include "sort/store/lines/store.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

// Field keys made while a part is measured, kept for the step that writes it, so that each
// key is made once: the keys back to back, and the size of each (a key may hold a zero byte,
// where a reversed field inverted 0xFF). A part whose keys do not all fit keeps the first ones;
// the others are made again when it is written. The memory is claimed when first used; a stage
// whose memory cannot be had keeps no keys.
//
// The reads found while a part is measured are kept as well, so that the writing step need not
// look for their line feeds again: for each, where it ends (from the part's start) times two,
// plus one where a line feed follows it. A part with more reads keeps the first ones.
struct KeyStage {
  char* keys = nullptr;
  std::uint8_t* sizes = nullptr;
  std::size_t key_bytes = 0;  // the size of `keys`; 0 until claimed
  std::size_t used = 0;
  std::size_t count = 0;
  bool refused = false;  // its memory could not be had
  std::uint32_t* reads = nullptr;
  std::size_t read_capacity = 0;  // 0 until claimed
  std::size_t read_count = 0;
  bool reads_refused = false;
};

struct Part {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool last = false;   // the batch's last part, which may end in an unfinished read
  bool zeros = false;  // some byte of the part is zero
  // The batch lies in the file copy: the texts of its lines of text stay there, and only
  // blank lines' slots and keys are written into string space.
  bool in_copy = false;
  // Measured: what its lines take, counted from nothing (lines, the accounting's bytes, the
  // bytes written).
  BlockPlace taken;
  bool stops = false;     // holds a line that the loop refuses, or a key that stops it
  bool refused = false;   // in the copy, it holds bytes that the input rules would change
  std::size_t carry = 0;  // the last part: where its unfinished read begins
  // Placed: where its first line goes.
  BlockPlace first;
  KeyStage* stage = nullptr;  // field mode: the keys made while it was measured
};

// What the steps work with from batch to batch: the parts of a batch and a stage for each.
struct BatchWork {
  platform::ClaimedArray<Part> parts;
  platform::ClaimedArray<KeyStage> stages;
  std::size_t most_parts = 1;  // the parts a batch is cut into at most
  std::size_t part_bytes = 1;
  std::size_t staged_key_bytes = 0;
  std::size_t staged_reads = 0;  // reads a stage keeps
  Part only_part;                // where no list of parts can be had, a batch is one part
  KeyStage only_stage;
};

// Claims the lists for up to 4 parts a thread. Where they cannot be had, a batch is one part.
// A part's stage keeps the reads of a part of the tuning's size, or of a batch of
// `batch_bytes` cut into the most parts where that is larger.
void set_up_batch_work(BatchWork& work, int threads, const InputTuning& tuning,
                       std::size_t batch_bytes = 0);
void release_batch_work(BatchWork& work);

// How far store_batch took a batch.
struct BatchStored {
  // Where the batch's unfinished read begins (its size when none is left); with `copy_ends`,
  // the first byte of the part that holds what the input rules would change.
  std::size_t left_at = 0;
  // The batch lies in the file copy, and nothing from left_at on was stored: the copy is to end
  // there, and those bytes to be read from the file again and cleaned.
  bool copy_ends = false;
};

// Stores the lines of `batch` (its bytes begin with a line; the input ends with it where it
// says so) with the threads of `pool`. Ends early when stop_flag is set or the block cannot be
// backed. A batch in the block's file copy is uncleaned, and the texts of its lines of text stay
// there.
BatchStored store_batch(LineStore& store, ZarixRun& run, WorkPool& pool, BatchWork& work,
                        const Batch& batch);

}  // namespace sort
