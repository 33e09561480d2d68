// Writes the benchmark inputs to standard output, the same bytes for the same arguments on
// every machine (its own random generator, no library distributions).
//
//   bench_generate lines COUNT SEED     random lines of 20 to 80 printable characters, mixed case
//   bench_generate repeated COUNT SEED  the same kind of lines, every key about 10 times over,
//                                       each copy in its own mix of upper and lower case
//   bench_generate listing COUNT SEED   file lines of a DOS directory listing
//   bench_generate dir BYTES SEED       whole DOS directory listings, about BYTES bytes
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

void dir(std::uint64_t bytes, Random& random, Output& out) {
  std::uint64_t written = 0;
  while (written < bytes) {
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
      block += random.below(10) == 0 ? directory_line(random_name(random, 8), random)
                                     : file_line(random);
    }
    char summary[96];
    std::snprintf(summary, sizeof summary, "%9llu File(s) %9llu bytes free\n",
                  static_cast<unsigned long long>(entries + (depth > 0 ? 2 : 0)),
                  static_cast<unsigned long long>(random.below(100000000)));
    block += summary;
    out.put(block);
    written += block.size();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_generate lines|repeated|listing|dir COUNT SEED\n");
    return 2;
  }
  const std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
  Random random{std::strtoull(argv[3], nullptr, 10)};
  Output out;
  if (std::strcmp(argv[1], "lines") == 0) {
    lines(count, random, out);
  } else if (std::strcmp(argv[1], "repeated") == 0) {
    repeated(count, random, out);
  } else if (std::strcmp(argv[1], "listing") == 0) {
    listing(count, random, out);
  } else if (std::strcmp(argv[1], "dir") == 0) {
    dir(count, random, out);
  } else {
    std::fprintf(stderr, "bench_generate: unknown kind '%s'\n", argv[1]);
    return 2;
  }
  out.flush();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
