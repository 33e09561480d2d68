// How each region of the line block (the table's share, string space, a wide table) is made
// usable as it fills. It grows in large steps, so that the system is asked seldom. Its first
// kSmallPagePart bytes take small pages: a small input writes only a few pages of each region,
// and a large page is cleared whole when it is first written, which costs about as much as two
// dozen small pages. Once a region is to fill past that part, large pages are asked for over the
// rest of it, which a large input then fills with far fewer faults. The block is placed so that
// string space's large pages begin on a large-page boundary (large_page_offset); the table's
// begin at the first boundary past its small-page part.
#pragma once

#include <cstdint>

namespace sort {

constexpr std::int64_t kCommitStep = std::int64_t{16} << 20;
constexpr std::int64_t kSmallPagePart = std::int64_t{64} << 10;

struct CommitStep {
  std::int64_t usable = 0;  // the region's usable bytes after the step
  // Large pages are asked for over the region's bytes [large_from, large_from + large_bytes);
  // large_bytes is 0 when this step asks for none.
  std::int64_t large_from = 0;
  std::int64_t large_bytes = 0;
};

// The step that makes a region of `limit` bytes, of which the first `usable` are usable already,
// usable up to `need` (usable < need <= limit): up to the end of the small-page part while the
// need lies within it, else up to the next whole kCommitStep, never past `limit`. The step that
// first passes the small-page part asks for large pages over all the rest of the region.
CommitStep next_commit_step(std::int64_t usable, std::int64_t need, std::int64_t limit);

// The offset of a block of `size` bytes, whose table takes its first `table_bytes`, at which
// string space's large pages begin (its small-page part past its start), for the block to be
// placed so that a large page starts there; 0 when string space has nothing past that part.
std::int64_t large_page_offset(std::int64_t size, std::int64_t table_bytes);

// The file copy in front of string space for `bytes` of a file: `bytes`, and as much more as
// puts the copy's start (string space's start, placed as large_page_offset places it, less the
// copy) on a large-page boundary, so that the copy is filled in whole large pages: one fault and
// one address-translation entry for each where small pages take hundreds. The bytes added are
// never written.
std::int64_t file_copy_bytes(std::int64_t bytes);

}  // namespace sort
