// The sort that zarix runs: it writes exactly the order of comb_sort, equal keys included, in a
// fraction of the time. The keys are ranked once by a fast sort; when every key is distinct the
// ranked order is the only order a sort can give, otherwise the comb sort's own passes run on
// the ranks (see rank_comb.h). comb_sort stays the reference it is checked against.
#pragma once

#include <cstdint>

namespace sort {

// Orders the pairs of `table` exactly as comb_sort(entry_count, descending, table,
// string_space) does. No key byte at or past `string_space_size` is read. Uses up to `threads`
// threads and one scratch block of about 32 bytes a line, claimed and released here; when the
// block cannot be claimed, sorts in place with comb_in_place.
void fast_sort(std::int32_t entry_count, std::int16_t descending, std::uint32_t* table,
               const char* string_space, std::int64_t string_space_size, int threads);

// The threads worth using for `lines` lines, of the run's `threads`: fewer for small inputs.
int sort_threads(int threads, std::int32_t lines);

}  // namespace sort
