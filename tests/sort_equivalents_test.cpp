// The equivalents that "Coming from sort(1)" gives in the README and in zarix(1). Each pair of
// forms that the guide's table prints is run, with its placeholders filled in, on inputs with
// negative numbers, fractions, case variants and equal keys, and must agree with its sort(1)
// form (LC_ALL=C) on the order of the keys: the same lines, in an order that `sort -C -s` with
// the sort(1) form's key options accepts. Where keys are equal, zarix writes its comb sort's
// order, which the guide shows by an example that ReadmeExamplesTest runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/quoted_data.h"
#include "tests/run_program.h"

namespace {

using testing_support::ProgramRun;
using testing_support::read_file;
using testing_support::run_program;

const std::string kSourceRoot = TEST_DATA_DIR "/../..";

// Letters in mixed case, lines that differ only in case, and punctuation that sorts between
// the capitals and the small letters.
const char* const kWords =
    "apple\nApple\nAPPLE\nbanana\n_score\nZebra\nzebra\n[square\nb\nB\na b\nA B\n10\n9\n"
    "cherry pie\nCherry Pie\n~tilde\n^caret\n";

// Three fields: names and departments in mixed case, amounts with signs, fractions of several
// lengths, a leading zero and equal values written differently (5 and 5.0, -5.5 and -5.50).
const char* const kTable =
    "Okafor sales 12.5\nokafor Sales -5\nBaptiste SALES -5.5\nLindqvist research -12.25\n"
    "lindqvist Research -12\nMoreau support 0\nTanaka Support 3.75\nNovak sales -0.5\n"
    "Ferreira support 100.125\nDupont research 007\nSmith sales 5\nsmith Sales 5.0\n"
    "Ng research -100.125\nIto support 3\nQuinn SUPPORT -5.50\n";

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// Lines over 133 bytes: 70 two-byte characters of UTF-8 (140 bytes), 150 letters, and short
// lines between them.
const std::string kLong = repeated("\xc3\xa9", 70) + "\nshort line\n" + repeated("Xy", 75) + "\n" +
                          repeated("\xc3\xa9", 60) + "\nAnother\n";

// An empty line of its own, and a last line without its line feed.
const char* const kUnended = "pear\n\nApple\nfig";

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A folder with the inputs and the example files, for the commands to run in.
class InputFolder {
 public:
  InputFolder() {
    char name[] = "/tmp/sort-equivalents-XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    path_ = name;
    write("words.txt", kWords);
    write("table.txt", kTable);
    write("long.txt", kLong);
    write("unended.txt", kUnended);
    write("names.txt", read_file(kSourceRoot + "/examples/names.txt"));
    for (const char* excerpt : {"dos33-a-startup.txt", "dos50-a-root.txt"}) {
      write(excerpt, read_file(kSourceRoot + "/tests/data/excerpts/" + excerpt));
    }
  }
  ~InputFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(path_ + "/" + name, std::ios::binary) << text;
  }
  std::string path_;
};

struct Output {
  std::string text;
  int status = -1;
  std::string errors;
};

// What a shell command writes, run in `folder` with the built programs first on the PATH.
Output run_in(const std::string& folder, const std::string& command, const std::string& input) {
  ProgramRun run;
  run.program = "/bin/sh";
  run.arguments = {"-c", "cd \"$INPUT_FOLDER\" && " + command};
  run.input = input;
  run.environment = {
      "INPUT_FOLDER=" + folder, "LC_ALL=C",
      "PATH=" + directory_of(ZARIX_PATH) + ":" + directory_of(QUILMARD_PATH) + ":/usr/bin:/bin"};
  const auto result = run_program(run);
  return {result.output, result.status, result.errors};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

using FormPair = std::pair<std::string, std::string>;  // the sort(1) form, the zarix form

// One run of a printed pair of forms, its placeholders filled in.
struct EquivalentRun {
  FormPair printed;
  const char* sort_run;
  const char* zarix_run;
  const char* key_options;  // the sort(1) form's options that decide the order of the keys
  bool adds_empty_line;     // zarix writes one empty line more: first, or last in descending order
};

const EquivalentRun kRuns[] = {
    {{"sort -f", "zarix"}, "sort -f < words.txt", "zarix < words.txt", "-f", true},
    {{"sort -f", "zarix"}, "sort -f < names.txt", "zarix < names.txt", "-f", true},
    {{"sort -f -r", "zarix /R"}, "sort -f -r < words.txt", "zarix /R < words.txt", "-f -r", true},
    {{"LC_ALL=C sort", "zarix /C"}, "sort < words.txt", "zarix /C < words.txt", "", true},
    {{"LC_ALL=C sort -r", "zarix /C /R"},
     "sort -r < words.txt",
     "zarix /C /R < words.txt",
     "-r",
     true},
    {{"sort -b -f -k2,2 -k1,1", "zarix '/$2.w' '/$1'"},
     "sort -b -f -k2,2 -k1,1 < table.txt",
     "zarix '/$2.8' '/$1' < table.txt",
     "-b -f -k2,2 -k1,1",
     true},
    {{"sort -b -f -k2,2 -k1,1", "zarix '/$2.w' '/$1'"},
     "quilmard < dos33-a-startup.txt | sort -b -f -k2,2 -k1,1",
     "quilmard < dos33-a-startup.txt | zarix '/$2.3' '/$1'",
     "-b -f -k2,2 -k1,1",
     true},
    {{"sort -b -k3,3n", "zarix /N3.w.d"},
     "sort -b -k3,3n < table.txt",
     "zarix /N3.3.3 < table.txt",
     "-b -k3,3n",
     true},
    {{"sort -b -k3,3n", "zarix /N3.w.d"},
     "quilmard < dos50-a-root.txt | sort -b -k3,3n",
     "quilmard < dos50-a-root.txt | zarix /N3.6.0",
     "-b -k3,3n",
     true},
    {{"sort -b -k3,3nr", "zarix /N3.w.d /R3"},
     "sort -b -k3,3nr < table.txt",
     "zarix /N3.3.3 /R3 < table.txt",
     "-b -k3,3nr",
     true},
    {{"sort -f file", "zarix < file"}, "sort -f table.txt", "zarix < table.txt", "-f", true},
    {{"sort -f -o out file", "zarix < file > out"},
     "sort -f -o sorted.txt words.txt && cat sorted.txt",
     "zarix < words.txt > out.txt && cat out.txt",
     "-f",
     true},
    {{"sort -f a b", "cat a b | zarix"},
     "sort -f words.txt table.txt",
     "cat words.txt table.txt | zarix",
     "-f",
     true},
    {{"sort -f file", "awk 1 < file | zarix | sed 1d"},
     "sort -f words.txt",
     "awk 1 < words.txt | zarix | sed 1d",
     "-f",
     false},
    {{"sort -f file", "awk 1 < file | zarix | sed 1d"},
     "sort -f unended.txt",
     "awk 1 < unended.txt | zarix | sed 1d",
     "-f",
     false},
    {{"ps aux | sort -f", "ps aux | cut -b1-133 | zarix"},
     "cut -b1-133 < long.txt | sort -f",
     "cat long.txt | cut -b1-133 | zarix",
     "-f",
     true},
};

TEST(SortEquivalentsTest, EachFormOrdersTheKeysAsItsSortFormDoes) {
  InputFolder folder;
  ASSERT_FALSE(folder.path().empty());
  for (const EquivalentRun& run : kRuns) {
    SCOPED_TRACE(run.zarix_run);
    // The listings' excerpts are quoted test data, which a Debian source package leaves out.
    if (std::string(run.zarix_run).find("quilmard <") != std::string::npos &&
        !testing_support::quoted_data_present()) {
      continue;
    }
    const Output sorted = run_in(folder.path(), run.sort_run, "");
    const Output written = run_in(folder.path(), run.zarix_run, "");
    ASSERT_EQ(0, sorted.status) << sorted.errors;
    ASSERT_EQ(0, written.status) << written.errors;
    EXPECT_EQ("", written.errors);
    std::vector<std::string> expected = lines_of(sorted.text);
    std::vector<std::string> lines = lines_of(written.text);
    ASSERT_FALSE(lines.empty());
    if (run.adds_empty_line) {
      const bool descending = std::string(run.zarix_run).find("/R") != std::string::npos;
      EXPECT_EQ("", descending ? lines.back() : lines.front());
      lines.erase(descending ? lines.end() - 1 : lines.begin());
    }
    const Output check =
        run_in(folder.path(), std::string("sort -C -s ") + run.key_options, text_of(lines));
    EXPECT_EQ(0, check.status) << "not in the order of the keys:\n" << text_of(lines);
    std::sort(expected.begin(), expected.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(expected, lines) << "not the lines that sort(1) writes";
  }
}

// The input of the cut equivalent needs it: its lines over 133 bytes stop the run, among them
// one of 70 characters.
TEST(SortEquivalentsTest, LimitCountsBytes) {
  InputFolder folder;
  const Output written = run_in(folder.path(), "zarix < long.txt", "");
  EXPECT_EQ(1, written.status);
  EXPECT_NE(std::string::npos, written.errors.find("LINE TOO LONG")) << written.errors;
  const Output characters =
      run_in(folder.path(), "printf '%s\\n' \"$(head -n 1 long.txt)\" | zarix", "");
  EXPECT_EQ(1, characters.status) << "a line of 70 two-byte characters";
}

// The backquoted forms of a table cell.
std::vector<std::string> quoted_forms(const std::string& cell) {
  std::vector<std::string> forms;
  for (std::string::size_type open = cell.find('`'); open != std::string::npos;) {
    const std::string::size_type close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    std::string form = cell.substr(open + 1, close - open - 1);
    for (std::string::size_type bar = form.find("\\|"); bar != std::string::npos;
         bar = form.find("\\|", bar)) {
      form.erase(bar, 1);
    }
    forms.push_back(form);
    open = cell.find('`', close + 1);
  }
  return forms;
}

// The pairs of the README's table: the n forms of a row's first cell, each with the form at the
// same place in its second cell (which goes on to name its placeholders).
std::set<FormPair> readme_pairs(const std::string& readme) {
  std::set<FormPair> pairs;
  std::istringstream lines(readme);
  std::string line;
  bool in_section = false;
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Coming from sort(1)";
    if (!in_section || line.rfind("| `", 0) != 0) continue;
    std::string::size_type middle = line.find(" | ");
    while (middle != std::string::npos && line[middle - 1] == '\\') {
      middle = line.find(" | ", middle + 1);
    }
    if (middle == std::string::npos) continue;
    const std::vector<std::string> sort_forms = quoted_forms(line.substr(0, middle));
    const std::vector<std::string> zarix_forms = quoted_forms(line.substr(middle));
    for (std::size_t i = 0; i < sort_forms.size() && i < zarix_forms.size(); ++i) {
      pairs.insert({sort_forms[i], zarix_forms[i]});
    }
  }
  return pairs;
}

std::set<FormPair> tested_pairs() {
  std::set<FormPair> pairs;
  for (const EquivalentRun& run : kRuns) pairs.insert(run.printed);
  return pairs;
}

TEST(SortEquivalentsTest, TheRunsAreTheFormsThatTheReadmePrints) {
  const std::string readme = read_file(kSourceRoot + "/README.md");
  ASSERT_FALSE(readme.empty());
  const std::set<FormPair> printed = readme_pairs(readme);
  for (const FormPair& pair : printed) {
    EXPECT_EQ(1u, tested_pairs().count(pair)) << "untested: " << pair.first << " / " << pair.second;
  }
  for (const FormPair& pair : tested_pairs()) {
    EXPECT_EQ(1u, printed.count(pair)) << "not printed: " << pair.first << " / " << pair.second;
  }
}

// The text that a page's line prints: the arguments of the font requests, joined as they
// print, without font changes and with the escapes the page uses for - and quotes.
std::string printed_line(const std::string& line) {
  std::string text = line;
  if (!line.empty() && line[0] == '.') {
    const std::string::size_type space = line.find(' ');
    const std::string request = line.substr(1, space == std::string::npos ? space : space - 1);
    const bool spaced = request == "B" || request == "I";
    const bool alternating =
        request.size() == 2 && request.find_first_not_of("BIR") == std::string::npos;
    if ((!spaced && !alternating) || space == std::string::npos) return "";
    text.clear();
    bool quoted = false;
    for (char c : line.substr(space + 1)) {
      if (c == '"') {
        quoted = !quoted;
      } else if (c == ' ' && !quoted) {
        if (spaced) text += ' ';
      } else {
        text += c;
      }
    }
  }
  const std::pair<const char*, const char*> escapes[] = {
      {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\fB", ""}, {"\\fI", ""},  {"\\fR", ""},
      {"\\fP", ""}, {"\\,", ""},    {"\\/", ""},     {"\\&", ""},  {"\\e", "\\"}, {"\\|", ""}};
  for (const auto& [from, to] : escapes) {
    for (std::string::size_type at = text.find(from); at != std::string::npos;
         at = text.find(from, at + std::string(to).size())) {
      text.replace(at, std::string(from).size(), to);
    }
  }
  return text;
}

TEST(SortEquivalentsTest, TheManualPagePrintsTheSameForms) {
  const std::string page = read_file(std::string(MANUAL_PAGE_DIR) + "/zarix.1");
  ASSERT_FALSE(page.empty());
  std::string guide;
  std::istringstream lines(page);
  std::string line;
  bool in_section = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) in_section = line == ".SH \"COMING FROM SORT(1)\"";
    if (in_section) guide += printed_line(line) + "\n";
  }
  ASSERT_FALSE(guide.empty());
  for (const FormPair& pair : tested_pairs()) {
    EXPECT_NE(std::string::npos, guide.find(pair.first)) << pair.first;
    EXPECT_NE(std::string::npos, guide.find(pair.second)) << pair.second;
  }
}

// The form that drops the empty first line writes what sort(1) writes, also for a file whose last
// line has no line feed and that holds an empty line of its own, which a sed that drops an
// empty first line alone would lose.
TEST(SortEquivalentsTest, AwkAndSedDropTheEmptyFirstLine) {
  InputFolder folder;
  for (const char* file : {"names.txt", "unended.txt"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(run_in(folder.path(), std::string("sort -f ") + file, "").text,
              run_in(folder.path(), std::string("awk 1 < ") + file + " | zarix | sed 1d", "").text);
  }
  EXPECT_EQ(run_in(folder.path(), "sort -f -r unended.txt", "").text,
            run_in(folder.path(), "awk 1 < unended.txt | zarix /R | sed '$d'", "").text);
  EXPECT_NE(run_in(folder.path(), "sort -f unended.txt", "").text,
            run_in(folder.path(), "zarix < unended.txt | sed '1{/^$/d;}'", "").text)
      << "the form without awk holds here: the input does not break it";
}

// Where the guide's rows stop holding, on inputs made to break them, as the guide says.
TEST(SortEquivalentsTest, RowsStopWhereTheGuideSays) {
  InputFolder folder;
  // The composite holds at most 134 characters: w + 1 and the first field.
  const Output fits = run_in(folder.path(), "zarix '/$2.70' '/$1'",
                             "a " + std::string(70, 'B') + "\n" + std::string(63, 'C') + " d\n");
  EXPECT_EQ(0, fits.status) << fits.errors;
  const Output stops = run_in(folder.path(), "zarix '/$2.70' '/$1'",
                              "a " + std::string(70, 'B') + "\n" + std::string(64, 'C') + " d\n");
  EXPECT_EQ(1, stops.status);
  EXPECT_NE(std::string::npos,
            stops.errors.find("COMPOSITE OF SELECTED FIELDS EXCEEDS MAX LINE LENGTH"));
  // A field that ends in a byte below 0x20 sorts before the same field without it, where
  // sort(1) sorts it after.
  const std::string control = std::string("a AB\x01\nb AB\n");
  EXPECT_EQ("\na AB\x01\nb AB\n", run_in(folder.path(), "zarix '/$2.3' '/$1'", control).text);
  EXPECT_EQ("b AB\na AB\x01\n", run_in(folder.path(), "sort -b -f -k2,2 -k1,1", control).text);
  // -0 before 0, which sort -n holds equal (and so keeps in input order with -s).
  EXPECT_EQ("\nb -0\na 0\n", run_in(folder.path(), "zarix /N2.1.0", "a 0\nb -0\n").text);
  EXPECT_EQ("a 0\nb -0\n", run_in(folder.path(), "sort -s -b -k2,2n", "a 0\nb -0\n").text);
  // Carriage returns are dropped: CR LF in, LF out; sed puts them back.
  EXPECT_EQ("\na\nb\n", run_in(folder.path(), "zarix", "b\r\na\r\n").text);
  EXPECT_EQ("\r\na\r\nb\r\n", run_in(folder.path(), "zarix | sed 's/$/\\r/'", "b\r\na\r\n").text);
}

// Lines that begin with a blank keep their text when a mark in front of every line moves the
// window past it: the lines written are the lines read, and one empty line more.
TEST(SortEquivalentsTest, MarkInFrontKeepsLinesThatBeginWithABlank) {
  InputFolder folder;
  const std::string input = "pear\n  two spaces\nApple\n\ttab\n\nfig\n";
  std::vector<std::string> written =
      lines_of(run_in(folder.path(), "sed 's/^/|/' | zarix /+2 | sed 's/^|//'", input).text);
  std::vector<std::string> read = lines_of(input);
  read.push_back("");
  std::sort(written.begin(), written.end());
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, written);
  // The mark takes one of the 133 characters: a line of 132 is kept, one of 133 stops the run.
  const std::string recipe = "sed 's/^/|/' | zarix /+2 | sed 's/^|//'";
  const Output kept = run_in(folder.path(), recipe, " " + std::string(131, 'x') + "\n");
  EXPECT_EQ("\n " + std::string(131, 'x') + "\n", kept.text);
  const Output stopped = run_in(folder.path(), recipe, " " + std::string(132, 'x') + "\n");
  EXPECT_NE(std::string::npos, stopped.errors.find("LINE TOO LONG"));
}

}  // namespace
