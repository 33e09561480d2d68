// Orders of input that sorts meet in practice and that the sort tests run through: a shape
// gives each of n lines a value, and equal values stand for equal keys. Cycles are the inputs
// that once made the comb's passes of gap 1 quadratic: a sorted file concatenated with itself
// over and over leaves small keys far to the right after the larger gaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

struct InputShape {
  std::string name;
  // Value of line i of `lines`; `pattern` holds random values that some shapes repeat.
  std::int32_t (*value)(std::size_t i, std::size_t lines, const std::vector<std::int32_t>& pattern);
  std::size_t cycle = 0;  // length of `pattern`, for the shapes that repeat it
};

inline std::vector<InputShape> plain_shapes() {
  using Pattern = std::vector<std::int32_t>;
  return {
      {"presorted", [](std::size_t i, std::size_t, const Pattern&) { return std::int32_t(i); }},
      {"presorted, runs of 7 equal",
       [](std::size_t i, std::size_t, const Pattern&) { return std::int32_t(i / 7); }},
      {"reverse",
       [](std::size_t i, std::size_t n, const Pattern&) { return std::int32_t(n - 1 - i); }},
      {"reverse, runs of 5 equal",
       [](std::size_t i, std::size_t n, const Pattern&) { return std::int32_t((n - 1 - i) / 5); }},
      {"organ pipe", [](std::size_t i, std::size_t n,
                        const Pattern&) { return std::int32_t(i < n - 1 - i ? i : n - 1 - i); }},
      {"all equal", [](std::size_t, std::size_t, const Pattern&) { return std::int32_t{0}; }},
      {"two values at random",
       [](std::size_t i, std::size_t, const Pattern& p) { return p[i % p.size()] % 2; }, 4099},
      {"random, about 10 of each",
       [](std::size_t i, std::size_t n, const Pattern& p) {
         return std::int32_t(p[i % p.size()] % std::int32_t(n / 10 + 1));
       },
       65537},
  };
}

// A cycle of `length` lines: the values 0 to length - 1 in order, repeated.
inline InputShape sorted_cycle(std::size_t length) {
  return {"sorted cycle of " + std::to_string(length),
          [](std::size_t i, std::size_t, const std::vector<std::int32_t>& p) {
            return std::int32_t(i % p.size());
          },
          length};
}

// A cycle of `length` random values below `length`, repeated.
inline InputShape random_cycle(std::size_t length) {
  return {"random cycle of " + std::to_string(length),
          [](std::size_t i, std::size_t, const std::vector<std::int32_t>& p) {
            return p[i % p.size()] % std::int32_t(p.size());
          },
          length};
}

// A cycle of `length` values in descending order, repeated.
inline InputShape reverse_cycle(std::size_t length) {
  return {"reverse cycle of " + std::to_string(length),
          [](std::size_t i, std::size_t, const std::vector<std::int32_t>& p) {
            return std::int32_t(p.size() - 1 - i % p.size());
          },
          length};
}

// The values of `lines` lines of `shape`; `random` fills the shape's pattern.
inline std::vector<std::int32_t> shape_values(const InputShape& shape, std::size_t lines,
                                              std::mt19937& random) {
  std::vector<std::int32_t> pattern(shape.cycle == 0 ? 1 : shape.cycle);
  for (std::int32_t& v : pattern) v = static_cast<std::int32_t>(random() & 0x3FFFFFFF);
  std::vector<std::int32_t> values(lines);
  for (std::size_t i = 0; i < lines; ++i) values[i] = shape.value(i, lines, pattern);
  return values;
}

// A key that orders like `value` (from 0 to 2^30 - 1): its base-32 digits as letters and
// signs, most significant first, behind a shared prefix that makes comparisons read on.
inline std::string value_key(std::int32_t value) {
  std::string key = "KEY-";
  for (int shift = 25; shift >= 0; shift -= 5) {
    key.push_back(static_cast<char>('0' + ((value >> shift) & 31)));
  }
  return key;
}

// One input of a shape test: `lines` lines of `shape`.
struct ShapeCase {
  InputShape shape;
  std::size_t lines;
};

// The plain shapes at each of `sizes`; sorted and random cycles of every length up to 100 at
// sizes a little over a thousand lines; and sorted, random and reverse cycles of 6, 41 and 92
// lines at 20,000 lines, where the comb's passes of gap 1 would have run long.
inline std::vector<ShapeCase> shape_cases(std::initializer_list<std::size_t> sizes) {
  std::vector<ShapeCase> cases;
  for (const InputShape& shape : plain_shapes()) {
    for (std::size_t lines : sizes) cases.push_back({shape, lines});
  }
  for (std::size_t length = 1; length <= 100; ++length) {
    cases.push_back({sorted_cycle(length), 1500 + 7 * length});
    cases.push_back({random_cycle(length), 1500 + 7 * length});
  }
  for (std::size_t length : {6, 41, 92}) {
    cases.push_back({sorted_cycle(length), 20000});
    cases.push_back({random_cycle(length), 20000});
    cases.push_back({reverse_cycle(length), 20000});
  }
  return cases;
}

// The keys of the lines of `shape_case`, made with value_key.
inline std::vector<std::string> shape_keys(const ShapeCase& shape_case, std::mt19937& random) {
  std::vector<std::string> keys;
  for (std::int32_t value : shape_values(shape_case.shape, shape_case.lines, random)) {
    keys.push_back(value_key(value));
  }
  return keys;
}

}  // namespace testing_support
