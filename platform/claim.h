// Memory beside the line store's block: every buffer, stage, scratch area and list of the run is
// claimed here. A claim the system refuses returns nothing instead of throwing, so that the
// caller can take a path that needs less; no claim ever ends a run.
//
// Tests make the n-th claim from a given point fail (fail_claim_at), to show that each caller's
// fallback writes what the run would have written with the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace platform {

// `bytes` of memory, left uninitialised, or nullptr when the system refuses them (or a test
// made this claim fail). A claim of 0 bytes returns a valid pointer to nothing.
void* claim_memory(std::size_t bytes);
void release_memory(void* memory);

// A block of `bytes`, zeroed, counted and failed like any other claim; nullptr when refused.
// One of kLargePageBytes or more is reserved whole (reserve_block of platform.h), so that its
// pages cost nothing until they are written, and backed by large pages where the system offers
// them; a smaller one comes from the heap. Released with release_claimed_block and the same
// size.
char* claim_block(std::size_t bytes);
void release_claimed_block(char* block, std::size_t bytes);

// For tests: the `n`-th claim from now fails (1 is the next one), and so does every claim after
// it while `all_after` is set; n = 0 lets every claim through again. Claims made by other threads
// count too, in the order they reach the counter.
void fail_claim_at(std::int64_t n, bool all_after = false);

// The claims made since the program started, for tests that look for a claim to fail.
std::int64_t claims_made();

// An array of trivially copyable values in claimed memory, which grows without throwing. A
// growth the system refuses returns false and leaves the array as it was.
template <typename T>
class ClaimedArray {
  static_assert(std::is_trivially_copyable_v<T>, "values are moved as bytes");

 public:
  ClaimedArray() = default;
  ~ClaimedArray() { release_memory(values_); }
  ClaimedArray(const ClaimedArray&) = delete;
  ClaimedArray& operator=(const ClaimedArray&) = delete;
  ClaimedArray(ClaimedArray&& other) noexcept
      : values_(other.values_), size_(other.size_), capacity_(other.capacity_) {
    other.values_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  ClaimedArray& operator=(ClaimedArray&& other) noexcept {
    if (this != &other) {
      release_memory(values_);
      values_ = other.values_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.values_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }

  // Room for `count` values, those held kept.
  bool reserve(std::size_t count) {
    if (count <= capacity_) return true;
    if (count > SIZE_MAX / sizeof(T)) return false;
    T* grown = static_cast<T*>(claim_memory(count * sizeof(T)));
    if (grown == nullptr) return false;
    if (size_ > 0) std::memcpy(static_cast<void*>(grown), values_, size_ * sizeof(T));
    release_memory(values_);
    values_ = grown;
    capacity_ = count;
    return true;
  }

  // `count` values; those past the old size are value-initialised.
  bool resize(std::size_t count) {
    if (!reserve(count)) return false;
    for (std::size_t i = size_; i < count; ++i) values_[i] = T{};
    size_ = count;
    return true;
  }

  // Appends `value`, doubling the room when it is full.
  bool push_back(const T& value) {
    if (size_ == capacity_ && !reserve(capacity_ < 8 ? 8 : 2 * capacity_)) return false;
    values_[size_++] = value;
    return true;
  }

  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return values_; }
  const T* data() const { return values_; }
  T& operator[](std::size_t i) { return values_[i]; }
  const T& operator[](std::size_t i) const { return values_[i]; }
  T* begin() { return values_; }
  T* end() { return values_ + size_; }
  const T* begin() const { return values_; }
  const T* end() const { return values_ + size_; }
  T& back() { return values_[size_ - 1]; }

 private:
  T* values_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace platform
