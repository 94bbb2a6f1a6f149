// The house's floors: every #include "..." in src/ leads to a room on a
// lower floor than the including file's own (or to its own room), as the
// README's layout table draws them. The table is read from the README
// itself, so the drawing and the check are one list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The floors as the README's table gives them: room -> floor. A top-level
// file of src/ is the room of its stem (`door_main.cpp` holds
// door_main.h too).
std::map<std::string, int> floorsFromReadme(const std::string& readme) {
  std::map<std::string, int> floors;
  const std::size_t start = readme.find("| floor | rooms |");
  if (start == std::string::npos) return floors;
  std::istringstream lines(readme.substr(start));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);  // the rule under the heads
  const std::regex row(R"(^\| (\d+) \| (.*) \|$)"), name("`([a-z_]+)(\\.cpp)?`");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) break;
    const int floor = std::stoi(m[1]);
    const std::string rooms = m[2];
    for (std::sregex_iterator it(rooms.begin(), rooms.end(), name), end; it != end; ++it) floors[(*it)[1]] = floor;
  }
  return floors;
}

// The room a path below src/ (or an include's name) belongs to.
std::string roomOf(const std::string& path) {
  const std::size_t slash = path.find('/');
  if (slash != std::string::npos) return path.substr(0, slash);
  return path.substr(0, path.find('.'));
}

// Every include of one file that leads up or sideways, or into a room the
// table does not know, as "file: include".
std::vector<std::string> includesRunningUp(const std::string& file, const std::string& text,
                                           const std::map<std::string, int>& floors) {
  std::vector<std::string> wrong;
  const std::string from = roomOf(file);
  const auto own = floors.find(from);
  if (own == floors.end()) return {file + ": its room " + from + " is on no floor"};
  const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, include)) continue;
    const std::string to = roomOf(m[1]);
    if (to == from) continue;
    // A bare name outside the table is a header the build generates
    // (the settings, the source facts).
    if (std::string(m[1]).find('/') == std::string::npos && !floors.contains(to)) continue;
    const auto there = floors.find(to);
    if (there == floors.end() || there->second >= own->second) wrong.push_back(file + ": " + std::string(m[1]));
  }
  return wrong;
}

TEST(Layout, EveryIncludeRunsDown) {
  const fs::path root(VORNAPP_SOURCE_DIR);
  const std::map<std::string, int> floors = floorsFromReadme(readText(root / "README.md"));
  ASSERT_GE(floors.size(), 14u) << "the README's layout table";
  std::vector<std::string> wrong;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    const std::string ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    ++files;
    const std::string rel = fs::relative(entry.path(), root / "src").generic_string();
    for (const std::string& w : includesRunningUp(rel, readText(entry.path()), floors)) wrong.push_back(w);
  }
  EXPECT_GT(files, 50);
  EXPECT_TRUE(wrong.empty()) << [&] {
    std::string all;
    for (const std::string& w : wrong) all += w + "\n";
    return all;
  }();
}

// The check itself: an include made up on purpose, up, sideways or into a
// room of no floor, is caught; the includes that run down are not.
TEST(Layout, AnIncludeUpIsCaught) {
  const std::map<std::string, int> floors = floorsFromReadme(readText(fs::path(VORNAPP_SOURCE_DIR) / "README.md"));
  struct Case {
    const char* file;
    const char* text;
    std::size_t wrong;
  };
  for (const Case& c : {Case{"page/cp437.cpp", "#include \"door/record.h\"\n", 1},
                        Case{"effects/typewriter.cpp", "#include \"page/cp437.h\"\n  #include \"editor/line_editor.h\"\n", 1},
                        Case{"menus/menus.cpp", "#include \"editor/line_editor.h\"\n", 1},
                        Case{"door/record.cpp", "#include \"nowhere/x.h\"\n", 1},
                        Case{"attic/x.cpp", "", 1},
                        Case{"main.cpp", "#include \"door_main.h\"\n#include \"shell/program.h\"\n#include <string>\n", 0},
                        Case{"review/review.cpp", "#include \"review/review.h\"\n#include \"apply/found_file.h\"\n", 0}})
    EXPECT_EQ(includesRunningUp(c.file, c.text, floors).size(), c.wrong) << c.file << "\n" << c.text;
}

}  // namespace
