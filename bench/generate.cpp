// Writes the benchmark inputs to standard output, the same bytes for the same arguments on
// every machine (its own random generator and its own orderings, no library distributions).
//
//   bench_generate lines COUNT SEED       random lines of 20 to 80 printable characters, mixed
//                                         case (their upper-cased keys are distinct in practice)
//   bench_generate presorted COUNT SEED   the lines of "lines COUNT SEED" in key order
//                                         (upper-cased byte order)
//   bench_generate reverse COUNT SEED     the same lines in reverse key order
//   bench_generate organ COUNT SEED       the same lines ascending, then descending
//   bench_generate repeated COUNT SEED    the same kind of lines, every key about 10 times over,
//                                         each copy in its own mix of upper and lower case
//   bench_generate cycle COUNT SEED [LENGTH]
//                                         LENGTH random lines (41 unless given) in key order,
//                                         repeated until there are COUNT lines
//   bench_generate listing COUNT SEED     file lines of a DOS directory listing
//   bench_generate integers COUNT SEED    eight random integers a line, up to 9 digits, some
//                                         negative
//   bench_generate dir BYTES SEED         whole DOS directory listings, about BYTES bytes
//   bench_generate dirlines COUNT SEED    whole DOS directory listings, at least COUNT lines
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Random {
  std::uint64_t state;
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from 0 to bound - 1.
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  std::uint64_t between(std::uint64_t low, std::uint64_t high) {
    return low + below(high - low + 1);
  }
};

struct Output {
  std::string buffer;
  void put(const char* text, std::size_t length) {
    buffer.append(text, length);
    if (buffer.size() >= (1u << 20)) flush();
  }
  void put(const std::string& text) { put(text.data(), text.size()); }
  void flush() {
    std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    buffer.clear();
  }
};

// A line of printable characters; it never starts with a space (that would make it a blank line).
std::string random_line(Random& random) {
  const std::size_t length = random.between(20, 80);
  std::string line;
  line.push_back(static_cast<char>(random.between(0x21, 0x7E)));
  while (line.size() < length) line.push_back(static_cast<char>(random.between(0x20, 0x7E)));
  return line;
}

void lines(std::uint64_t count, Random& random, Output& out) {
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string line = random_line(random);
    line.push_back('\n');
    out.put(line);
  }
}

std::vector<std::string> random_lines(std::uint64_t count, Random& random) {
  std::vector<std::string> result;
  result.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) result.push_back(random_line(random));
  return result;
}

// Key order: the upper-cased bytes compared as unsigned, a prefix first; lines whose keys are
// equal follow their own bytes, so that the order is total and the same with any sort routine.
bool key_before(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 0x20);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 0x20);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

void put_line(const std::string& line, Output& out) {
  out.put(line);
  out.put("\n", 1);
}

enum class Shape { presorted, reverse, organ };

void shaped(std::uint64_t count, Random& random, Output& out, Shape shape) {
  std::vector<std::string> all = random_lines(count, random);
  std::sort(all.begin(), all.end(), key_before);
  if (shape == Shape::presorted) {
    for (const std::string& line : all) put_line(line, out);
  } else if (shape == Shape::reverse) {
    for (std::size_t i = all.size(); i > 0; --i) put_line(all[i - 1], out);
  } else {
    // Every other line on the way up, the rest on the way down.
    for (std::size_t i = 0; i < all.size(); i += 2) put_line(all[i], out);
    std::size_t last = all.size() % 2 == 0 ? all.size() : all.size() - 1;
    for (std::size_t i = last; i > 0; i -= 2) put_line(all[i - 1], out);
  }
}

void cycle(std::uint64_t count, std::uint64_t length, Random& random, Output& out) {
  std::vector<std::string> base = random_lines(length, random);
  std::sort(base.begin(), base.end(), key_before);
  for (std::uint64_t i = 0; i < count; ++i) put_line(base[i % length], out);
}

void integers(std::uint64_t count, Random& random, Output& out) {
  for (std::uint64_t i = 0; i < count; ++i) {
    char text[96];
    std::size_t used = 0;
    for (int field = 0; field < 8; ++field) {
      const std::uint64_t digits = random.between(1, 9);
      std::uint64_t top = 1;
      for (std::uint64_t d = 0; d < digits; ++d) top *= 10;
      const long long magnitude = static_cast<long long>(random.below(top));
      // No "-0": it would be a number of its own for one tool and zero for another.
      const bool negative = random.below(4) == 0 && magnitude != 0;
      const int written = std::snprintf(text + used, sizeof text - used, "%s%lld",
                                        field == 0 ? "" : " ", negative ? -magnitude : magnitude);
      if (written < 0 || static_cast<std::size_t>(written) >= sizeof text - used) break;
      used += static_cast<std::size_t>(written);
    }
    out.put(text, used);
    out.put("\n", 1);
  }
}

void repeated(std::uint64_t count, Random& random, Output& out) {
  const std::uint64_t keys = (count + 9) / 10;
  std::vector<std::string> base;
  for (std::uint64_t k = 0; k < keys; ++k) base.push_back(random_line(random));
  std::vector<std::uint32_t> order(count);
  for (std::uint64_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i % keys);
  for (std::uint64_t i = count; i > 1; --i) std::swap(order[i - 1], order[random.below(i)]);
  for (std::uint32_t k : order) {
    std::string line = base[k];
    for (char& c : line) {
      if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && random.below(2) == 0) c ^= 0x20;
    }
    line.push_back('\n');
    out.put(line);
  }
}

const char* const kExtensions[] = {"TXT", "EXE", "COM", "DOC", "BAT", "SYS", "DAT", "C",
                                   "H",   "OBJ", "LIB", "BAK", "CPP", "ASM", "INI", "LOG",
                                   "DLL", "OVL", "PAS", "BAS", "ZIP", "ARC", "HLP", "FNT",
                                   "DRV", "CFG", "MAP", "LST", "PIF", "GRP"};
constexpr std::size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

std::string random_name(Random& random, std::size_t longest) {
  static const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-$~";
  const std::size_t length = random.between(1, longest);
  std::string name;
  for (std::size_t i = 0; i < length; ++i)
    name.push_back(kNameChars[random.below(sizeof kNameChars - 1)]);
  return name;
}

std::string random_extension(Random& random) {
  const std::uint64_t pick = random.below(100);
  if (pick < 3) return "";
  if (pick < 8) return random_name(random, 3);
  // Earlier extensions are more common.
  const std::uint64_t a = random.below(kExtensionCount);
  const std::uint64_t b = random.below(kExtensionCount);
  return kExtensions[a < b ? a : b];
}

// Sizes spread evenly over their number of digits, so that small sizes repeat often.
std::uint64_t random_size(Random& random) {
  const std::uint64_t digits = random.between(1, 7);
  std::uint64_t top = 1;
  for (std::uint64_t d = 0; d < digits; ++d) top *= 10;
  return random.below(top);
}

std::string date_and_time(Random& random) {
  char text[32];
  const unsigned hour = static_cast<unsigned>(random.between(1, 12));
  std::snprintf(
      text, sizeof text, "%2u-%02u-%02u  %2u:%02u%c", static_cast<unsigned>(random.between(1, 12)),
      static_cast<unsigned>(random.between(1, 28)), static_cast<unsigned>(random.below(100)), hour,
      static_cast<unsigned>(random.below(60)), random.below(2) == 0 ? 'a' : 'p');
  return text;
}

std::string file_line(Random& random) {
  char text[160];
  const std::string name = random_name(random, 8);
  const std::string extension = random_extension(random);
  std::snprintf(text, sizeof text, "%-8s %-3s %9llu  %s\n", name.c_str(), extension.c_str(),
                static_cast<unsigned long long>(random_size(random)),
                date_and_time(random).c_str());
  return text;
}

std::string directory_line(const std::string& name, Random& random) {
  char text[160];
  std::snprintf(text, sizeof text, "%-8s %-3s <DIR>     %s\n", name.c_str(), "",
                date_and_time(random).c_str());
  return text;
}

void listing(std::uint64_t count, Random& random, Output& out) {
  for (std::uint64_t i = 0; i < count; ++i) out.put(file_line(random));
}

// One directory's listing: the headings, the entries and the summary.
std::string dir_block(Random& random) {
  std::string block = "\n Volume in drive C is MSDOS      \n Directory of  C:";
  const std::uint64_t depth = random.between(0, 3);
  for (std::uint64_t d = 0; d < depth; ++d) {
    block.push_back('\\');
    block.append(random_name(random, 8));
  }
  if (depth == 0) block += "\\";
  block += "\n\n";
  if (depth > 0) {
    block.append(directory_line(".", random));
    block.append(directory_line("..", random));
  }
  const std::uint64_t entries = random.between(5, 200);
  for (std::uint64_t e = 0; e < entries; ++e) {
    block +=
        random.below(10) == 0 ? directory_line(random_name(random, 8), random) : file_line(random);
  }
  char summary[96];
  std::snprintf(summary, sizeof summary, "%9llu File(s) %9llu bytes free\n",
                static_cast<unsigned long long>(entries + (depth > 0 ? 2 : 0)),
                static_cast<unsigned long long>(random.below(100000000)));
  block += summary;
  return block;
}

void dir(std::uint64_t bytes, Random& random, Output& out) {
  std::uint64_t written = 0;
  while (written < bytes) {
    const std::string block = dir_block(random);
    out.put(block);
    written += block.size();
  }
}

void dir_lines(std::uint64_t count, Random& random, Output& out) {
  std::uint64_t written = 0;
  while (written < count) {
    const std::string block = dir_block(random);
    out.put(block);
    written += static_cast<std::uint64_t>(std::count(block.begin(), block.end(), '\n'));
  }
}

}  // namespace

// A decimal count or seed; anything else is refused rather than read as 0.
bool read_number(const char* text, std::uint64_t& value) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return *end == '\0';
}

int main(int argc, char** argv) {
  std::uint64_t count = 0;
  std::uint64_t seed = 0;
  std::uint64_t length = 41;
  const bool cycle_kind = argc >= 2 && std::strcmp(argv[1], "cycle") == 0;
  if ((argc != 4 && !(cycle_kind && argc == 5)) || !read_number(argv[2], count) ||
      !read_number(argv[3], seed) ||
      (argc == 5 && (!read_number(argv[4], length) || length == 0))) {
    std::fprintf(stderr,
                 "usage: bench_generate lines|presorted|reverse|organ|repeated|listing|integers|"
                 "dirlines COUNT SEED\n"
                 "       bench_generate cycle COUNT SEED [LENGTH]\n"
                 "       bench_generate dir BYTES SEED\n");
    return 2;
  }
  Random random{seed};
  Output out;
  const std::string kind = argv[1];
  if (kind == "lines") {
    lines(count, random, out);
  } else if (kind == "presorted") {
    shaped(count, random, out, Shape::presorted);
  } else if (kind == "reverse") {
    shaped(count, random, out, Shape::reverse);
  } else if (kind == "organ") {
    shaped(count, random, out, Shape::organ);
  } else if (kind == "repeated") {
    repeated(count, random, out);
  } else if (kind == "cycle") {
    cycle(count, length, random, out);
  } else if (kind == "listing") {
    listing(count, random, out);
  } else if (kind == "integers") {
    integers(count, random, out);
  } else if (kind == "dir") {
    dir(count, random, out);
  } else if (kind == "dirlines") {
    dir_lines(count, random, out);
  } else {
    std::fprintf(stderr, "bench_generate: unknown kind '%s'\n", argv[1]);
    return 2;
  }
  out.flush();
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
