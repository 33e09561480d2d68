// A regular file on standard input, mapped into memory instead of read: its bytes are then
// taken where the system holds them already, and nothing is copied or cleared for them.
//
// A map shows the file as it is, not as it was: a file that shrinks while it is mapped would
// leave pages with nothing behind them, which the system reports by a signal that ends the
// program. While a map is watched (watch_mapped_input), such a page reads as zero bytes
// instead, and the loss is kept as a read error for the run to report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text_stream.h"

namespace platform {

// The granularity of a map: its file offset and its address are multiples of this. 0 where
// files cannot be mapped.
std::size_t map_granularity();

// Maps `length` bytes of the regular file of `input` from `offset` (a multiple of
// map_granularity()) at `at` (a multiple of it, in memory reserved by reserve_block), readable
// only, in place of the memory there. Returns false, the memory left as it was, when the
// system cannot map the file.
bool map_input(const TextInput& input, std::int64_t offset, std::size_t length, char* at);

// Whether `output` writes to the file that `input` reads: a map of the input would show the
// bytes written over it.
bool same_file(const TextInput& input, const TextOutput& output);

// Watches the map at [at, at + length) until stop_watching_mapped_input: a page of it that the
// file no longer holds reads as zero bytes. One map is watched at a time.
void watch_mapped_input(const char* at, std::size_t length);

// Ends the watch. Returns the read error to report when a page of the map was lost (the
// system's number for an input/output error), else 0.
int stop_watching_mapped_input();

}  // namespace platform
