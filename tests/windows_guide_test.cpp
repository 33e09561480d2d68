// The guide of the Windows zip (packaging/windows-readme.txt, the zip's README.txt), held to
// the programs. Each of its command prompt forms ("  > " lines) is listed below with what it
// asks of them: the programs it runs in turn with their arguments, the file they read and the
// file the last one writes. The guide prints exactly these forms, and the built programs, run as
// listed, write what it shows under each. Each of its PowerShell forms ("  PS> " lines) is listed
// with the command prompt form it stands for, and keeps the guide's own rules for PowerShell.
// Where the tests run on Windows (under wine, in the Windows stage), every command prompt form
// also runs as printed in the system's command prompt, cmd, in a folder that holds the programs
// and the examples as the zip does, and writes what the listed run writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/line_ends.h"
#include "tests/run_program.h"

namespace {

using testing_support::line_ends;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::quilmard_run;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::zarix_run;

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

const std::string& guide_text() {
  static const std::string text = read_file(kSourceRoot + "/packaging/windows-readme.txt");
  return text;
}

Guide the_guide() {
  return read_guide(guide_text());
}

std::vector<std::string> non_empty_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A line in the layout of today's dir, as in the captured listing: the date, two spaces, the
// time, the size right-aligned in 18 columns, a space and the name from column 40.
std::string listing_line(const std::string& date, const std::string& time, const std::string& size,
                         const std::string& name) {
  return date + "  " + time + std::string(18 - size.size(), ' ') + size + " " + name;
}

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

// One program of a form's pipe.
struct Step {
  bool quilmard = false;  // quilmard.exe, else zarix.exe
  std::vector<std::string> arguments;
};

// A command prompt form and what it asks of the programs.
struct PromptForm {
  std::string form;  // as the guide prints it
  std::vector<Step> steps;
  std::string input;    // the example the first program reads; none where it reads `dir /a-d`
  std::string written;  // the file that > writes, or empty
};

const Step kZarix = {false, {}};
const Step kQuilmard = {true, {}};
Step zarix(std::vector<std::string> arguments) {
  return {false, std::move(arguments)};
}
Step quilmard(std::vector<std::string> arguments) {
  return {true, std::move(arguments)};
}

const std::vector<PromptForm>& prompt_forms() {
  static const std::vector<PromptForm> forms = {
      {"zarix.exe < examples\\names.txt", {kZarix}, "names.txt", ""},
      {"zarix.exe /R < examples\\names.txt > sorted.txt",
       {zarix({"/R"})},
       "names.txt",
       "sorted.txt"},
      {"quilmard.exe /K < examples\\dos-c-work.txt | zarix.exe /$2.3 /$1",
       {quilmard({"/K"}), zarix({"/$2.3", "/$1"})},
       "dos-c-work.txt",
       ""},
      {"quilmard.exe < examples\\dos-c-work.txt | zarix.exe /D4.8 /T5.6 /$1",
       {kQuilmard, zarix({"/D4.8", "/T5.6", "/$1"})},
       "dos-c-work.txt",
       ""},
      {"zarix.exe /D-1 < examples\\payments.txt", {zarix({"/D-1"})}, "payments.txt", ""},
      {"zarix.exe /$2.8 /N3.8 /R3 /$1 < examples\\staff.txt",
       {zarix({"/$2.8", "/N3.8", "/R3", "/$1"})},
       "staff.txt",
       ""},
      {"quilmard.exe < examples\\winnt-c-work.txt", {kQuilmard}, "winnt-c-work.txt", ""},
      {"dir /a-d | quilmard.exe | zarix.exe /+40", {kQuilmard, zarix({"/+40"})}, "", ""},
      {"dir /a-d | quilmard.exe | zarix.exe /N4.15 /R4",
       {kQuilmard, zarix({"/N4.15", "/R4"})},
       "",
       ""},
      {"dir /a-d | quilmard.exe | zarix.exe /D1.8 /T2.6 /$5",
       {kQuilmard, zarix({"/D1.8", "/T2.6", "/$5"})},
       "",
       ""},
  };
  return forms;
}

// A PowerShell form and the command prompt form it stands for.
struct PowerShellForm {
  std::string form;
  std::string prompt_form;
};

const std::vector<PowerShellForm>& powershell_forms() {
  static const std::vector<PowerShellForm> forms = {
      {"Get-Content examples\\names.txt | .\\zarix.exe", "zarix.exe < examples\\names.txt"},
      {"cmd /c 'zarix.exe /R < examples\\names.txt > sorted.txt'",
       "zarix.exe /R < examples\\names.txt > sorted.txt"},
      {"Get-Content examples\\dos-c-work.txt | .\\quilmard.exe /K | .\\zarix.exe '/$2.3' "
       "'/$1'",
       "quilmard.exe /K < examples\\dos-c-work.txt | zarix.exe /$2.3 /$1"},
      {"Get-Content examples\\dos-c-work.txt | .\\quilmard.exe | .\\zarix.exe /D4.8 /T5.6 '/$1'",
       "quilmard.exe < examples\\dos-c-work.txt | zarix.exe /D4.8 /T5.6 /$1"},
      {"Get-Content examples\\payments.txt | .\\zarix.exe /D-1",
       "zarix.exe /D-1 < examples\\payments.txt"},
      {"Get-Content examples\\staff.txt | .\\zarix.exe '/$2.8' /N3.8 /R3 '/$1'",
       "zarix.exe /$2.8 /N3.8 /R3 /$1 < examples\\staff.txt"},
      {"Get-Content examples\\winnt-c-work.txt | .\\quilmard.exe",
       "quilmard.exe < examples\\winnt-c-work.txt"},
      {"cmd /c 'dir /a-d | quilmard.exe | zarix.exe /+40'",
       "dir /a-d | quilmard.exe | zarix.exe /+40"},
      {"cmd /c 'dir /a-d | quilmard.exe | zarix.exe /N4.15 /R4'",
       "dir /a-d | quilmard.exe | zarix.exe /N4.15 /R4"},
      {"cmd /c 'dir /a-d | quilmard.exe | zarix.exe /D1.8 /T2.6 /$5'",
       "dir /a-d | quilmard.exe | zarix.exe /D1.8 /T2.6 /$5"},
      {"cmd /c 'quilmard.exe /K < examples\\dos-c-work.txt | zarix.exe /$2.3 /$1'",
       "quilmard.exe /K < examples\\dos-c-work.txt | zarix.exe /$2.3 /$1"},
  };
  return forms;
}

// The listed run of a form with the built programs: each program takes what the one before
// wrote. Stops at the first that fails or writes a message, whose result it returns.
ProgramResult run_steps(const PromptForm& form) {
  ProgramResult result;
  result.status = 0;
  result.output =
      form.input.empty() ? files_listing() : read_file(kSourceRoot + "/examples/" + form.input);
  for (const Step& step : form.steps) {
    result = run_program(step.quilmard ? quilmard_run(step.arguments, result.output)
                                       : zarix_run(step.arguments, result.output));
    if (result.status != 0 || !result.errors.empty()) break;
  }
  return result;
}

TEST(WindowsGuideTest, TheGuidePrintsTheListedForms) {
  const Guide guide = the_guide();
  std::vector<std::string> printed;
  for (const GuideCommand& command : guide.prompt) printed.push_back(command.command);
  std::vector<std::string> listed;
  for (const PromptForm& form : prompt_forms()) listed.push_back(form.form);
  EXPECT_EQ(listed, printed);
  std::vector<std::string> listed_powershell;
  for (const PowerShellForm& form : powershell_forms()) listed_powershell.push_back(form.form);
  EXPECT_EQ(listed_powershell, guide.powershell);
}

TEST(WindowsGuideTest, TheListedRunsWriteWhatTheGuideShows) {
  const Guide guide = the_guide();
  ASSERT_EQ(prompt_forms().size(), guide.prompt.size());
  int shown = 0;
  for (std::size_t i = 0; i < guide.prompt.size(); ++i) {
    const PromptForm& form = prompt_forms()[i];
    SCOPED_TRACE(form.form);
    const ProgramResult result = run_steps(form);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.errors);
    EXPECT_NE("", result.output);
    if (!guide.prompt[i].shown.empty()) {
      ++shown;
      EXPECT_EQ(guide.prompt[i].shown, non_empty_lines(result.output));
    }
  }
  EXPECT_GE(shown, 3);
}

// Each PowerShell form stands for a command prompt form, and each of those has one. Outside
// cmd /c it keeps the guide's rules: the file comes through Get-Content, not <, and nothing
// leaves through >; a word with a $ stands in single quotes; a program of the folder is named
// with .\ in front; dir is run through cmd. Through cmd /c, the text in single quotes is the
// command prompt form as it stands.
TEST(WindowsGuideTest, EachPowerShellFormStandsForACommandPromptForm) {
  std::set<std::string> prompt;
  for (const PromptForm& form : prompt_forms()) prompt.insert(form.form);
  std::set<std::string> covered;
  for (const PowerShellForm& form : powershell_forms()) {
    SCOPED_TRACE(form.form);
    EXPECT_EQ(1u, prompt.count(form.prompt_form));
    covered.insert(form.prompt_form);
    if (form.form.rfind("cmd /c '", 0) == 0) {
      EXPECT_EQ("cmd /c '" + form.prompt_form + "'", form.form);
      continue;
    }
    EXPECT_EQ(0u, form.form.rfind("Get-Content examples\\", 0));
    std::istringstream words(form.form);
    for (std::string word; words >> word;) {
      EXPECT_TRUE(word != "<" && word != ">" && word != "dir") << word;
      if (word.find('$') != std::string::npos) {
        EXPECT_TRUE(word.size() > 2 && word.front() == '\'' && word.back() == '\'' &&
                    word.find_first_of("'\"", 1) == word.size() - 1)
            << word;
      }
      if (word.size() > 4 && word.compare(word.size() - 4, 4, ".exe") == 0) {
        EXPECT_EQ(0u, word.rfind(".\\", 0)) << word;
      }
    }
  }
  EXPECT_EQ(prompt, covered) << "a command prompt form without its PowerShell form";
}

// The guide warns that in cmd an option in single quotes reaches the program with its quotes
// and stops the run with DEFECTIVE ARGUMENT: the message the program writes for it.
TEST(WindowsGuideTest, AnOptionInSingleQuotesStopsTheRunAsTheGuideSays) {
  std::string text = guide_text();
  for (char& c : text) c = c == '\n' ? ' ' : c;
  EXPECT_NE(std::string::npos, text.find("('/$2.3' would reach zarix.exe with its quotes and stop "
                                         "the run with DEFECTIVE ARGUMENT)"));
  const ProgramResult result = run_program(zarix_run({"'/$2.3'"}, "b\na\n"));
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.output);
  EXPECT_NE(std::string::npos, result.errors.find(line_ends("DEFECTIVE ARGUMENT '/$2.3'\n")))
      << result.errors;
}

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
    for (const PromptForm& form : prompt_forms()) {
      if (form.form != pipe + recipe.options) continue;
      const ProgramResult result = run_steps(form);
      EXPECT_EQ(0, result.status);
      EXPECT_EQ(expected, non_empty_lines(result.output));
    }
  }
  EXPECT_EQ(printed, tested) << "a recipe of the guide that this test does not hold";
}

#ifdef _WIN32
// A folder laid out as the zip: the programs, and the examples in examples\.
class ZipFolder {
 public:
  ZipFolder() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path path = base / ("windows-guide-" + std::to_string(random()));
      if (std::filesystem::create_directory(path)) path_ = path;
    }
    if (path_.empty()) return;
    std::filesystem::copy_file(ZARIX_PATH, path_ / "zarix.exe");
    std::filesystem::copy_file(QUILMARD_PATH, path_ / "quilmard.exe");
    std::filesystem::copy(kSourceRoot + "/examples", path_ / "examples");
  }
  ~ZipFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ZipFolder(const ZipFolder&) = delete;
  ZipFolder& operator=(const ZipFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// `command` run by the system's command prompt in `folder`: cmd /c with the command as it stands.
ProgramResult in_cmd(const std::filesystem::path& folder, const std::string& command) {
  ProgramRun run;
  const char* cmd = std::getenv("ComSpec");
  run.program = cmd != nullptr ? cmd : "C:\\windows\\system32\\cmd.exe";
  run.arguments = {"/c", command};
  run.folder = folder.string();
  return run_program(run);
}

// Each form as printed, in cmd in the zip's folder: what the listed run writes, into the file
// the form names where it names one. The forms that list the folder with dir only run there:
// the listing is the system's own, so that what it keeps differs.
TEST(WindowsGuideTest, EveryCommandPromptFormRunsInCmdAsListed) {
  ZipFolder folder;
  ASSERT_FALSE(folder.path().empty());
  for (const PromptForm& form : prompt_forms()) {
    SCOPED_TRACE(form.form);
    const ProgramResult result = in_cmd(folder.path(), form.form);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.errors);
    if (form.input.empty()) continue;
    const ProgramResult listed = run_steps(form);
    if (form.written.empty()) {
      EXPECT_TRUE(listed.output == result.output) << result.output;
    } else {
      EXPECT_EQ("", result.output);
      EXPECT_TRUE(listed.output == read_file((folder.path() / form.written).string()));
    }
  }
}

// And the option in single quotes: in cmd it stops the run.
TEST(WindowsGuideTest, AnOptionInSingleQuotesStopsTheRunInCmd) {
  ZipFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const ProgramResult result = in_cmd(folder.path(), "zarix.exe '/$2.3' < examples\\names.txt");
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.output);
  EXPECT_NE(std::string::npos, result.errors.find(line_ends("DEFECTIVE ARGUMENT '/$2.3'\n")))
      << result.errors;
}
#endif

}  // namespace
