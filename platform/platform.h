// The system services both programs need, behind plain values so that callers and tests need
// no system headers. The implementation for each system lives in its own file; nothing else in
// the tree talks to the system directly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The line end that text output writes for each line feed: a line feed alone on POSIX systems,
// carriage return and line feed on Windows.
#ifdef _WIN32
constexpr bool kCrLfLineEnd = true;
#else
constexpr bool kCrLfLineEnd = false;
#endif

// The three standard streams.
constexpr int kInputStream = 0;
constexpr int kOutputStream = 1;
constexpr int kErrorStream = 2;

// One read of at most `size` bytes (size > 0) from stream `fd`, retried when a signal
// interrupts it; a stream in non-blocking mode is waited for as a blocking one. Returns the
// number of bytes read, 0 at the end of the input, or -1 with the system's error number in
// `error`.
std::ptrdiff_t read_some(int fd, char* buffer, std::size_t size, int& error);

// When stream `fd` is a pipe, asks the system to let it hold more, up to kPipeBytes, so that a
// writer can run ahead of the reader without waking it for each small part. The system may grant
// less (then the largest size it grants of kPipeBytes halved in turn is taken) or refuse; a pipe
// it refuses, or one that already holds as much, is left as it was. Returns the pipe's capacity
// in bytes afterwards, or 0 when `fd` is no pipe whose capacity the system tells.
constexpr std::int64_t kPipeBytes = std::int64_t{1} << 20;
std::int64_t enlarge_pipe(int fd);

// A call with the contract of read_some. Text input reads through one, so that a test can put
// a stream of its own in place of the system's.
using ReadCall = std::ptrdiff_t (*)(int fd, char* buffer, std::size_t size, int& error);

// True when stream `fd` is a regular file; `size` is then the size the system reports for it,
// which need not be where its data ends (it may grow or shrink while it is read, and files
// that the system makes up as they are read, such as those under /proc, report 0).
bool regular_file(int fd, std::int64_t& size);

// Opens the file at `path` for reading through read_some; -1 when it cannot be opened. Closed
// with close_file.
int open_file(const char* path);
void close_file(int fd);

// The current offset of stream `fd`, or -1 when it has none.
std::int64_t stream_offset(int fd);

// Moves the offset of stream `fd` to `offset`. Returns false when it cannot be moved.
bool set_stream_offset(int fd, std::int64_t offset);

// Reads up to `size` bytes of file `fd` from `offset` on, without using or moving the
// stream's offset; several threads may read one file at once. Returns the number read: fewer
// than `size` only at the end of the file or after a read error (the stream's own reads that
// follow from there meet the error again, and keep it).
std::size_t read_bytes_at(int fd, char* buffer, std::size_t size, std::int64_t offset);

// One write to stream `fd` of at most `size` bytes (size > 0), retried when a signal interrupts
// it; a stream in non-blocking mode is waited for as a blocking one. Returns the number of
// bytes the system took, which may be fewer than `size`, or -1 with the system's error number
// in `error`.
std::ptrdiff_t write_some(int fd, const char* buffer, std::size_t size, int& error);

// A call with the contract of write_some. Text output writes through one, so that a test can
// put a stream of its own in place of the system's.
using WriteCall = std::ptrdiff_t (*)(int fd, const char* buffer, std::size_t size, int& error);

// Writes all `size` bytes to stream `fd` through `write`: after a write that takes only part of
// them, the rest follows. Returns 0 on success, else the error number of the failed write; a
// write that takes nothing counts as the input/output error EIO.
int write_bytes(int fd, const char* buffer, std::size_t size, WriteCall write = write_some);

// The text of a system error number, for messages such as "write error: <reason>".
const char* error_text(int error_number);

// True when stream `fd` is an interactive terminal.
bool is_terminal(int fd);

// Waits for one key and returns without echoing it. On a terminal the key is taken without
// waiting for Enter, and the terminal's settings are restored afterwards, also when the read
// fails; otherwise one byte of the stream is consumed (none at the end of the input).
void read_one_key(int fd);

// What this process has left, in bytes, each figure capped at `cap`. Memory and address
// space are told apart, since not everything costs both: a block reserved and then written
// costs both; a thread's stack and its allocation area are address space, of which only the
// few pages written cost memory.
struct MemoryLeft {
  // Memory the process can still have backed: the memory the system reports as available,
  // bounded by each memory-limited control group's limit less its usage and, where the system
  // counts commit (Linux under strict overcommit; Windows), the commit headroom; on Windows
  // also by a job's memory limit.
  std::int64_t memory = 0;
  // What the process may still map: its address-space limit less what is in use; in a 32-bit
  // process the address space left.
  std::int64_t address_space = 0;
  // What its data-size limit leaves, which counts private writable mappings (a thread's stack
  // too, not a reservation that cannot be written yet).
  std::int64_t data = 0;
};

// Asked again, the figures reflect what the process has claimed since.
MemoryLeft memory_left(std::int64_t cap);

// The memory this process can still claim for one block that is reserved and then written:
// the smallest of memory_left's figures, capped at `cap`.
std::int64_t available_memory(std::int64_t cap);

// The address space that each new thread reserves for its stack, in bytes.
std::int64_t thread_stack_bytes();

// The address space that a thread's first allocation may reserve for an allocation area of
// its own (the C library keeps one per thread, up to a few per processor), in bytes; 0 where
// threads share one.
std::int64_t allocation_area_bytes();

// Makes every thread allocate from one shared area, so that a thread's allocations reserve no
// address space of their own (allocation_area_bytes is then 0 for threads started afterwards).
// Called before any thread is started. Returns false where it cannot be done.
bool share_allocation_area();

// The processors this process may run on: those of its affinity mask where the system keeps
// one (a run pinned to one processor gets 1), else the machine's hardware threads; 0 when
// unknown.
int usable_processors();

// Reserves one block of `size` bytes whose pages cost nothing until they are written.
// Returns nullptr when the block cannot be claimed.
char* reserve_block(std::size_t size);
void release_block(char* block, std::size_t size);

// The size of the large pages that prefer_large_pages asks for: that of x86-64, and of ARM64
// with small pages of 4 KiB. Where the system's large pages are larger, blocks are placed and
// advised all the same; only fewer of their pages are large.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// Hands the whole pages of bytes [offset, offset + size) of a block from reserve_block or
// reserve_growing_block back to the system, before the block is released: they read as zero
// bytes afterwards. Where the system has no such
// call it changes nothing, and the release frees them.
void discard_pages(char* block, std::size_t offset, std::size_t size);

// Asks that bytes [offset, offset + size) of a block from reserve_block or
// reserve_growing_block be backed by large pages where the system offers them; a hint that
// changes nothing where it does not. A large page takes one fault where small ones take
// hundreds, but it is cleared whole when first written, so it pays only where most of it is
// written.
void prefer_large_pages(char* block, std::size_t offset, std::size_t size);

// Reserves one block of `size` bytes that is made usable part by part as it fills: only
// [offset, offset + size) of it that commit_block has made usable may be written. On systems
// whose pages are backed when first written that is the whole block at once. Where the system
// offers large pages, the block is placed so that its byte at `aligned_offset`, rounded up to a
// whole page, starts a large page, as far as the address space allows: large pages asked for
// from there are then whole. Released with release_block. Returns nullptr when the block cannot
// be reserved.
char* reserve_growing_block(std::size_t size, std::size_t aligned_offset = 0);

// Makes bytes [offset, offset + size) of a block from reserve_growing_block usable. Returns
// false when the system cannot back them.
bool commit_block(char* block, std::size_t offset, std::size_t size);

// The current year of the system date, e.g. 2026.
int current_year();

// The value of an environment setting, or nullptr when it is not set.
const char* setting(const char* name);

// Called once at start-up: the standard streams carry bytes unchanged (the text-stream rules are
// applied by text_stream). The disposition of SIGPIPE is left as the caller set it.
void prepare_standard_streams();

}  // namespace platform
