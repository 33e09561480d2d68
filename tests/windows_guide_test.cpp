// The guide of the Windows zip (packaging/windows-readme.txt, the zip's README.txt), read as a
// user on Windows would follow it. Its command prompt forms ("  > " lines) run here with the
// built programs, each word passed as cmd passes it, and write what the guide shows under them;
// its recipes for today's dir sort a listing in the layout of a captured one; and each of its
// PowerShell forms ("  PS> " lines), read by PowerShell's rules, is one of the command prompt
// forms. Under wine, the package stage runs the command prompt forms in cmd itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_program.h"

namespace {

using testing_support::ProgramRun;
using testing_support::read_file;
using testing_support::run_program;

const std::string kSourceRoot = TEST_DATA_DIR "/../..";

struct GuideCommand {
  std::string command;
  std::vector<std::string> shown;  // the lines shown under it, without the empty ones
};

struct Guide {
  std::vector<GuideCommand> prompt;     // the command prompt forms
  std::vector<std::string> powershell;  // the PowerShell forms
};

Guide read_guide(const std::string& text) {
  Guide guide;
  std::istringstream lines(text);
  std::string line;
  bool after_prompt_form = false;
  while (std::getline(lines, line)) {
    if (line.rfind("  > ", 0) == 0) {
      guide.prompt.push_back({line.substr(4), {}});
      after_prompt_form = true;
    } else if (line.rfind("  PS> ", 0) == 0) {
      guide.powershell.push_back(line.substr(6));
      after_prompt_form = false;
    } else if (line.rfind("    ", 0) == 0 && after_prompt_form) {
      guide.prompt.back().shown.push_back(line.substr(4));
    }
  }
  return guide;
}

std::vector<std::string> words_of(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream stream(command);
  std::string word;
  while (stream >> word) words.push_back(word);
  return words;
}

// A line in the layout of today's dir, as in the captured listing: the date, two spaces, the
// time, the size right-aligned in 18 columns, a space and the name from column 40.
std::string listing_line(const std::string& date, const std::string& time, const std::string& size,
                         const std::string& name) {
  return date + "  " + time + std::string(18 - size.size(), ' ') + size + " " + name;
}

Guide the_guide() {
  return read_guide(read_file(kSourceRoot + "/packaging/windows-readme.txt"));
}

// The commands run here under a POSIX shell; on Windows, the package stage runs them in cmd.
#ifndef _WIN32
struct ListedFile {
  const char* date;
  const char* time;
  const char* size;
  const char* name;
};

const ListedFile kFiles[] = {
    {"03/07/2019", "10:25 AM", "5,510", "License.txt"},
    {"12/31/2018", "11:59 PM", "200", "notes.TXT"},
    {"01/02/2019", "12:05 AM", "12,345,678", "Backup 2019.zip"},
    {"01/02/2019", "12:05 PM", "1,500", "agenda.docx"},
    {"07/04/2020", "09:30 AM", "0", "empty.log"},
    {"03/07/2019", "10:25 AM", "73", "readme.md"},
    {"11/15/2021", "04:00 PM", "987,654", "Zeta file.bin"},
};

// What `dir /a-d` writes for kFiles, headings and summary in the layout of the capture.
std::string files_listing() {
  std::string text = " Volume in drive C has no label.\n Volume Serial Number is 3005-1E84\n\n";
  text += " Directory of C:\\\n\n";
  for (const ListedFile& file : kFiles) {
    text += listing_line(file.date, file.time, file.size, file.name) + "\n";
  }
  text += "               7 File(s)     13,340,615 bytes\n";
  text += "               0 Dir(s)  21,246,517,248 bytes free\n";
  return text;
}

// A folder with the examples and the listing, for the commands to run in.
class GuideFolder {
 public:
  GuideFolder() {
    char name[] = "/tmp/windows-guide-XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    path_ = name;
    std::filesystem::copy(kSourceRoot + "/examples", path_ + "/examples");
    std::ofstream(path_ + "/dir-a-d.txt", std::ios::binary) << files_listing();
  }
  ~GuideFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string single_quoted(const std::string& word) {
  return "'" + word + "'";
}

// The command prompt form as a POSIX shell command: every word quoted as cmd passes it on, the
// programs the built ones, paths with slashes, and `dir /a-d` the listing of kFiles.
std::string as_shell_command(const std::string& command) {
  const std::vector<std::string> words = words_of(command);
  std::string shell;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    if (word == "dir" && i + 1 < words.size() && words[i + 1] == "/a-d") {
      word = "cat dir-a-d.txt";
      ++i;
    } else if (word == "zarix.exe") {
      word = single_quoted(ZARIX_PATH);
    } else if (word == "quilmard.exe") {
      word = single_quoted(QUILMARD_PATH);
    } else if (word != "|" && word != "<" && word != ">") {
      if (i > 0 && (words[i - 1] == "<" || words[i - 1] == ">")) {
        for (char& c : word) c = c == '\\' ? '/' : c;
      }
      word = single_quoted(word);
    }
    shell += (shell.empty() ? "" : " ") + word;
  }
  return shell;
}

struct Output {
  std::string text;
  int status = -1;
  std::string errors;
};

Output run_in(const std::string& folder, const std::string& command) {
  ProgramRun run;
  run.program = "/bin/sh";
  run.arguments = {"-c", "cd \"$GUIDE_FOLDER\" && " + as_shell_command(command)};
  run.environment = {"GUIDE_FOLDER=" + folder};
  const auto result = run_program(run);
  return {result.output, result.status, result.errors};
}

std::vector<std::string> non_empty_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}
#endif

// The example listing of today's dir, written for the guide, lays out its lines as the
// captured listing does: every file line is a listing_line, every folder line has <DIR> where
// the captured one has it, and the headings and summary begin with a space.
TEST(WindowsGuideTest, TheExampleListingHasTheCapturedLayout) {
  const std::string captured =
      read_file(kSourceRoot + "/tests/data/listings/winnt-c-docker-root.txt");
  if (captured.empty()) GTEST_SKIP() << "the captured listings are not in this source tree";
  // Built up in place: GCC 12 takes "\n" + a string for an overlapping copy (-Wrestrict).
  std::string line = "\n";
  line += listing_line("03/07/2019", "10:25 AM", "5,510", "License.txt");
  line += '\n';
  EXPECT_NE(std::string::npos, captured.find(line));
  const std::string folder_line = "04/09/2019  08:46 AM    <DIR>          app\n";
  ASSERT_NE(std::string::npos, captured.find(folder_line));

  std::istringstream example(read_file(kSourceRoot + "/examples/winnt-c-work.txt"));
  int files = 0;
  int folders = 0;
  for (std::string text; std::getline(example, text);) {
    SCOPED_TRACE(text);
    if (text.empty() || text[0] == ' ') continue;
    ASSERT_GT(text.size(), 39u);
    const std::string name = text.substr(39);
    if (text.find("<DIR>") != std::string::npos) {
      EXPECT_EQ(text.substr(0, 39), text.substr(0, 20) + folder_line.substr(20, 19));
      ++folders;
    } else {
      const std::string size = text.substr(20, 18).substr(text.substr(20, 18).rfind(' ') + 1);
      EXPECT_EQ(listing_line(text.substr(0, 10), text.substr(12, 8), size, name), text);
      ++files;
    }
  }
  EXPECT_GE(files, 3);
  EXPECT_GE(folders, 3);
}

// Run with a POSIX shell, as the helpers above are; on Windows the package stage runs the
// same forms in cmd.
#ifndef _WIN32
TEST(WindowsGuideTest, EveryCommandPromptFormRunsAndWritesWhatIsShown) {
  const Guide guide = the_guide();
  ASSERT_GE(guide.prompt.size(), 5u);
  GuideFolder folder;
  ASSERT_FALSE(folder.path().empty());
  int shown = 0;
  for (const GuideCommand& form : guide.prompt) {
    SCOPED_TRACE(form.command);
    const Output output = run_in(folder.path(), form.command);
    EXPECT_EQ(0, output.status);
    EXPECT_EQ("", output.errors);
    if (!form.shown.empty()) {
      ++shown;
      EXPECT_EQ(form.shown, non_empty_lines(output.text));
    }
  }
  EXPECT_GE(shown, 3);
}

// The recipes for today's dir: each printed one, with the order it must give kFiles.
TEST(WindowsGuideTest, DirRecipesSortTheFilesOfTodaysListing) {
  const struct {
    const char* options;
    std::vector<std::string> names;
  } recipes[] = {
      {"/+40",
       {"agenda.docx", "Backup 2019.zip", "empty.log", "License.txt", "notes.TXT", "readme.md",
        "Zeta file.bin"}},
      {"/N4.15 /R4",
       {"Backup 2019.zip", "Zeta file.bin", "License.txt", "agenda.docx", "notes.TXT", "readme.md",
        "empty.log"}},
      {"/D1.8 /T2.6 /$5",
       {"notes.TXT", "Backup 2019.zip", "agenda.docx", "License.txt", "readme.md", "empty.log",
        "Zeta file.bin"}},
  };
  const std::string pipe = "dir /a-d | quilmard.exe | zarix.exe ";
  std::set<std::string> printed;
  for (const GuideCommand& form : the_guide().prompt) {
    if (form.command.rfind(pipe, 0) == 0) printed.insert(form.command.substr(pipe.size()));
  }
  GuideFolder folder;
  std::set<std::string> tested;
  for (const auto& recipe : recipes) {
    SCOPED_TRACE(recipe.options);
    tested.insert(recipe.options);
    EXPECT_EQ(1u, printed.count(recipe.options)) << "not in the guide";
    std::vector<std::string> expected;
    for (const std::string& name : recipe.names) {
      for (const ListedFile& file : kFiles) {
        if (name == file.name) {
          expected.push_back(listing_line(file.date, file.time, file.size, file.name));
        }
      }
    }
    const Output output = run_in(folder.path(), pipe + recipe.options);
    EXPECT_EQ(0, output.status);
    EXPECT_EQ(expected, non_empty_lines(output.text));
  }
  EXPECT_EQ(printed, tested) << "a recipe of the guide that this test does not hold";
}
#endif

// A PowerShell form read by PowerShell's rules, as the command prompt form it amounts to, or a
// text that says why it would not run as meant. `cmd /c '...'` hands the single-quoted text to
// cmd as it stands; otherwise a word in single quotes is taken as it stands, an unquoted $ is
// a variable, double quotes expand it too, < is reserved and > re-encodes the output, a program
// in the current folder needs .\ in front, and Get-Content F | ... gives F to the first program.
std::string as_prompt_form(const std::string& form) {
  const std::string cmd = "cmd /c '";
  if (form.rfind(cmd, 0) == 0) {
    const std::string inner = form.substr(cmd.size());
    if (inner.empty() || inner.back() != '\'' || inner.find('\'') != inner.size() - 1) {
      return "(unbalanced quotes) " + form;
    }
    return inner.substr(0, inner.size() - 1);
  }
  std::vector<std::string> words;
  for (const std::string& word : words_of(form)) {
    if (word.size() >= 2 && word.front() == '\'' && word.back() == '\'') {
      words.push_back(word.substr(1, word.size() - 2));
    } else if (word.find_first_of("$\"'") != std::string::npos) {
      return "(PowerShell expands or splits it) " + word;
    } else if (word == "<" || word == ">") {
      return "(PowerShell has no byte-exact " + word + ") " + form;
    } else if (word.size() > 4 && word.compare(word.size() - 4, 4, ".exe") == 0) {
      if (word.rfind(".\\", 0) != 0) return "(PowerShell runs no program from the folder) " + word;
      words.push_back(word.substr(2));
    } else {
      words.push_back(word);
    }
  }
  std::string input;
  if (words.size() >= 3 && words[0] == "Get-Content" && words[2] == "|") {
    input = words[1];
    words.erase(words.begin(), words.begin() + 3);
  }
  std::string prompt_form;
  bool first_stage = true;
  for (const std::string& word : words) {
    if (word == "|" && first_stage && !input.empty()) {
      prompt_form += " < " + input;
      first_stage = false;
    }
    prompt_form += (prompt_form.empty() ? "" : " ") + word;
  }
  if (first_stage && !input.empty()) prompt_form += " < " + input;
  return prompt_form;
}

TEST(WindowsGuideTest, EachPowerShellFormIsACommandPromptForm) {
  const Guide guide = the_guide();
  std::set<std::string> prompt_forms;
  for (const GuideCommand& form : guide.prompt) prompt_forms.insert(form.command);
  std::set<std::string> covered;
  ASSERT_FALSE(guide.powershell.empty());
  for (const std::string& form : guide.powershell) {
    SCOPED_TRACE(form);
    const std::string read = as_prompt_form(form);
    EXPECT_EQ(1u, prompt_forms.count(read)) << read;
    covered.insert(read);
  }
  EXPECT_EQ(prompt_forms, covered) << "a command prompt form without its PowerShell form";
}

// The reading itself: forms PowerShell would change are caught.
TEST(WindowsGuideTest, PowerShellReadingCatchesWhatPowerShellChanges) {
  EXPECT_EQ("zarix.exe /$2.3 < f.txt", as_prompt_form("Get-Content f.txt | .\\zarix.exe '/$2.3'"));
  EXPECT_EQ("a.exe < f | b.exe /K", as_prompt_form("Get-Content f | .\\a.exe | .\\b.exe /K"));
  EXPECT_EQ("zarix.exe /$2.3 < f", as_prompt_form("cmd /c 'zarix.exe /$2.3 < f'"));
  for (const char* wrong :
       {"Get-Content f | .\\zarix.exe /$2.3", "Get-Content f | .\\zarix.exe \"/$2.3\"",
        ".\\zarix.exe < f", "Get-Content f | zarix.exe", ".\\zarix.exe /R > out",
        "cmd /c \"zarix.exe /$2.3 < f\""}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ('(', as_prompt_form(wrong)[0]);
  }
}

}  // namespace
