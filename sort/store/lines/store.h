// The line store of zarix: the line block with the line being read, and the steps of the input
// loop that reads one line at a time. These steps are the only code of the input phase that
// reports a message; every other reader hands the line that would raise one to them.
//
// Invariants, beside the block's (line_block.h):
//   - For each line the accounting takes, back to back: the text slot of line_length + 1
//     bytes, then the key and its zero byte. String space holds the text and its zero byte (a
//     blank line's, its zero byte alone), then the key where one is stored (line_block.h).
//   - A line is read only while at least 271 bytes of string space are free: room for the
//     longest text slot (134 characters and the zero byte) and the longest key (135 bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/line_reader.h"
#include "sort/plan/zarix_run.h"
#include "sort/state/limits.h"
#include "sort/store/block/line_block.h"
#include "sort/store/lines/make_key.h"

namespace sort {

constexpr int kBlockReserve = 1024;  // the block is the budget less this

// The bytes of a regular file on standard input that the input phase reads into the block's
// file copy: [start, end) of the file, the copy's first byte holding byte `start`. Empty where
// there is no copy.
struct FileCopy {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

struct LineStore {
  LineBlock block;
  FileCopy copy;

  // The line just read by the one-line loop: its text and zero byte, the length of that text,
  // and whether it is blank (-1) or not (0).
  std::array<char, kLineBufferBytes> line_buffer{};
  std::int16_t line_length = 0;
  std::int16_t blank_line = 0;

  common::LineReader reader;
};

// Claims the block of the plan's budget less 1024 bytes and splits it by the options' memory
// split, for keys of the run's form, with a copy of the bytes of the input file that `copy`
// names in front of string space (line_block.h); where the copy cannot be had beside the block,
// without one (store.copy says which). Returns false when the block cannot be claimed.
bool set_up_line_store(LineStore& store, const ZarixRun& run, const FileCopy& copy = {});

// Reads the next line into line_buffer.
void read_line(LineStore& store);

// Takes the line of `length` characters (up to its first zero byte) that stands in line_buffer
// as the line just read: its length, and the blank-line rule.
void take_line(LineStore& store, int length);

// Makes the key of the line in line_buffer at string space offset `at`. Returns its length plus
// one. In field mode it may report the composite message.
std::int32_t build_key(LineStore& store, ZarixRun& run, std::int64_t at);

// The room check before each read: without room for one more line it reports the string-space
// message (stop_flag is set then) and returns false.
bool check_room(LineStore& store, ZarixRun& run);

// The steps of the input loop after a line was read: the length and table checks, then the
// text and key are stored. Returns false when the loop ends here (stop_flag is set then, or
// the block could not be backed); in field mode the key may still set stop_flag, which ends
// the loop at its next test.
bool store_line(LineStore& store, ZarixRun& run);

// The input loop's steps for one read that another reader cut from the input: the `count`
// bytes at `bytes` (without the line feed that ended them), `final` when it met the end of the
// input. Returns false when the loop ends here.
bool store_read(LineStore& store, ZarixRun& run, const char* bytes, std::size_t count, bool final);

// The input loop: reads, checks and stores lines while stop_flag is 0 and input remains.
void read_all_lines(LineStore& store, ZarixRun& run);

// Releases what set_up_line_store claimed, and a wide table.
void release_line_store(LineStore& store);

}  // namespace sort
