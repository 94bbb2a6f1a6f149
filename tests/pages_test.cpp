#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "apply/app_file.h"
#include "cp437_samples.h"
#include "effects/typewriter.h"
#include "support/harness.h"
#include "pictures/pictures.h"
#include "shell/pages.h"

namespace vorn {
namespace {

using namespace vorn::testing;

// The main screen as the main loop shows it, ready for one command.
struct MainView {
  explicit MainView(std::string_view keys)
      : h(keys), files(makeSystemFileLayer()), ctx(h.console, *files, buildSettings()) {
    h.console.page() = pictures::main();
    h.console.setFullScreen(true);
    ctx.menu.menuBarCurrent = 2;
  }
  Harness h;
  std::unique_ptr<FileLayer> files;
  Context ctx;
};

bool rowsMatch(const ScreenImage& a, const ScreenImage& b, int from, int to) {
  for (int y = from; y <= to; ++y)
    for (int x = 1; x <= 80; ++x)
      if (a.cell(x, y) != b.cell(x, y)) return false;
  return true;
}

TEST(AboutMenu, EveryPageGivesBackTheViewAndThePullDownReopensOnIt) {
  // Each entry in turn, each page ended with Enter, then Esc.
  std::string keys;
  keys += "\r\r";                 // entry 1, text page
  keys += kDown + "\r\r";         // entry 2, member list
  keys += kDown + "\r\r";         // entry 3, board roster
  keys += kDown + "\r\r";         // entry 4, contact page
  keys += "\x1b";
  MainView v(keys);
  runAboutMenu(v.ctx);
  EXPECT_EQ(v.h.platform.keysLeft(), 0u);
  EXPECT_TRUE(rowsMatch(v.h.console.page(), pictures::main(), 1, 25));
  // The reads that opened each pull-down pass show the entry highlighted.
  const auto& reads = v.h.platform.shownAtReads;
  std::vector<int> highlighted;
  for (const Display& d : reads) {
    if (d.page.cell(19, 4) != Cell{218, 15}) continue;  // pull-down not open
    for (int item = 1; item <= 4; ++item)
      if (d.page.attr(22, 4 + item) == 47) highlighted.push_back(item);
  }
  // Each reopening highlights the entry of the page just shown.
  EXPECT_EQ(highlighted, (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4}));
  // Two picture pages: 4 curtains of 22 frames each.
  EXPECT_EQ(v.h.platform.pauseCount(10), 2 * 4 * 22);
}

TEST(AboutMenu, TextPagesSitAtTheirRowsInSlotThree) {
  MainView v("\r");
  showTextPage(v.ctx, 3, descriptionPageLines());
  const ScreenImage& shown = v.h.platform.shownAtReads.at(0).page;
  for (const TextLine& line : descriptionPageLines()) {
    int col = centredColumn(line.text.size());
    EXPECT_EQ(rowText(shown, line.row, col, static_cast<int>(line.text.size())), line.text);
    EXPECT_EQ(shown.attr(col, line.row), 1);
  }
  for (const TextLine& line : descriptionPageLines()) {
    if (line.row == 19) {
      EXPECT_EQ(line.text.size(), 63u);
    }
  }
  EXPECT_EQ(shown.cell(1, 4), (Cell{218, 15}));
  EXPECT_EQ(shown.cell(80, 25).ch, 217);
  EXPECT_TRUE(rowsMatch(shown, pictures::main(), 1, 3));
  EXPECT_EQ(v.h.console.page(), pictures::main());
  EXPECT_FALSE(v.ctx.windows.holds(3));
}

TEST(AboutMenu, ContactPageUsesTheSettings) {
  Settings s = buildSettings();
  auto lines = contactPageLines(s);
  auto at = [&](int row) {
    for (auto& l : lines)
      if (l.row == row) return l.text;
    return std::string("<none>");
  };
  EXPECT_EQ(at(10), s.contactCareOf);
  EXPECT_EQ(at(13), s.contactCountry);
  EXPECT_EQ(at(22), s.groupBbsPhone);
  EXPECT_EQ(at(21), "The SiLVeR MoTH BBS");
  for (auto& l : lines) EXPECT_LE(l.text.size(), 77u) << l.text;
}

// Settings are written in UTF-8 and reach the page as CP437 bytes, one per
// character, by the build's own conversion.
TEST(Settings, SamplesConvertToOneCp437BytePerCharacter) {
  EXPECT_EQ(std::string(kSampleStreet), "K\x94nigstra\xe1" "e 5");
  // Two- and three-byte UTF-8, the glyphs of bytes 1, 21 and 127, and the
  // upper half.
  EXPECT_EQ(std::string(kSampleGlyphs), "\x80\xb0\xdb\x7f\x01\x15\x98 \xfd");
}

TEST(AboutMenu, ContactPageCentresCp437SettingsOnTheirCharacters) {
  MainView v("\r");
  Settings s = buildSettings();
  s.contactStreet = kSampleStreet;  // "Königstraße 5": 13 characters
  showTextPage(v.ctx, 3, contactPageLines(s));
  const ScreenImage& shown = v.h.platform.shownAtReads.at(0).page;
  EXPECT_EQ(rowText(shown, 11, 34, 13), "K\x94nigstra\xe1" "e 5");
  EXPECT_EQ(shown.ch(33, 11), ' ');
  EXPECT_EQ(shown.ch(47, 11), ' ');
}

TEST(AboutMenu, SidewaysEndsWithoutAPage) {
  MainView v(kRight);
  runAboutMenu(v.ctx);
  EXPECT_EQ(v.ctx.menu.menuBarCurrent, 3);
  EXPECT_TRUE(v.ctx.menu.menuMoved);
  EXPECT_EQ(v.h.platform.pauseCount(10), 0);
}

TEST(ArtworkMenu, DissolvesThePictureAndBack) {
  MainView v(kDown + kDown + "\r");
  v.h.platform.pushKeysAt(5000, "\r\x1b");  // Enter once the prompt blinks
  v.ctx.menu.menuBarCurrent = 3;
  runArtworkMenu(v.ctx);
  EXPECT_EQ(v.h.console.page(), pictures::main());
  EXPECT_EQ(v.h.platform.pauseCount(1), 2 * 1998);
  // While the prompt blinked, picture 3 covered the whole screen.
  const auto& pauses = v.h.platform.pauses;
  ASSERT_GT(pauses.size(), 1998u);
  ASSERT_TRUE(pauses[1998].shown);
  EXPECT_TRUE(rowsMatch(pauses[1998].shown->page, pictures::gallery(3), 1, 24));
}

TEST(InfoMenu, CreditsCurtainsAndNotes) {
  MainView v("\r");
  v.h.platform.pushKeysAt(2000, "\r");                // ends the credits
  v.h.platform.pushKeysAt(3000, kDown + "\r");        // the notes page
  v.h.platform.pushKeysAt(120000, "\r\x1b");          // once it is typed out
  v.ctx.menu.menuBarCurrent = 4;
  runInfoMenu(v.ctx);
  EXPECT_EQ(v.h.console.page(), pictures::main());
  const auto& pauses = v.h.platform.pauses;
  // 22 down, 18 up, then the prompt, 18 down and 22 up.
  std::vector<int> runs;
  int n = 0;
  for (const auto& p : pauses) {
    if (p.ms == 10) {
      ++n;
    } else if (n) {
      runs.push_back(n);
      n = 0;
    }
  }
  if (n) runs.push_back(n);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[0], 40);  // the two curtains before the prompt run back to back
  EXPECT_EQ(runs[1], 40);
  // At rest the credits box stands on screen rows 12-19, rows 4-7 blank.
  const ScreenImage* atRest = nullptr;
  for (const auto& p : pauses)
    if (p.ms == 100) {
      atRest = &p.shown->page;
      break;
    }
  ASSERT_NE(atRest, nullptr);
  for (int y = 8; y <= 24; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(atRest->cell(x, y), pictures::credits().cell(x, y - 4)) << x << "," << y;
  for (int y = 4; y <= 7; ++y) EXPECT_EQ(rowText(*atRest, y), std::string(80, ' '));
  EXPECT_TRUE(rowsMatch(*atRest, pictures::main(), 1, 3));
}

TEST(InfoMenu, NotesLinesTellTheBuild) {
  auto lines = notesPageLines();
  std::vector<int> rows;
  for (auto& l : lines) {
    rows.push_back(l.row);
    EXPECT_LE(l.text.size(), 76u) << l.text;
  }
  EXPECT_EQ(rows, (std::vector<int>{6, 7, 9, 10, 11, 12, 13, 15, 16, 17, 19, 20, 22}));
  EXPECT_NE(lines[0].text.find("C++"), std::string::npos);
  EXPECT_NE(lines[1].text.find("lines"), std::string::npos);
  EXPECT_EQ(lines[4].text, "that are all communicating with each other, but this");
  EXPECT_EQ(lines[12].text, "- Morrow Kask / V.O.R.N. -");
}

// The notes page's line count is wc -l over the program's own sources: every
// newline of every .cpp and .h under src/, whatever the lines hold.
TEST(InfoMenu, NotesLineCountIsTheSourcesNewlines) {
  namespace fs = std::filesystem;
  long newlines = 0;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VORNAPP_SOURCE_DIR) / "src")) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    newlines += std::count(text.begin(), text.end(), '\n');
    ++files;
  }
  ASSERT_GT(files, 10);
  std::smatch m;
  const std::string line = notesPageLines().at(1).text;
  ASSERT_TRUE(std::regex_search(line, m, std::regex("([0-9]+) lines"))) << line;
  EXPECT_EQ(std::stol(m[1]), newlines) << line;
}

}  // namespace
}  // namespace vorn
