/*
 * Plays scripted keystrokes through the application forms and the save dialog on a headless
 * console, then checks the screens shown, the files written and the state left behind. MainScreen
 * gives each run its own directory, console and Context. The keys must be complete before
 * runApplyMenu or runSaveDialog is called, because these calls run to their end in one go.
 * Afterwards the tests read the platform's record of what was on display at each key read, the
 * current page, and the saved image. The expect helpers compare such images cell by cell with the
 * stock pictures, using columns and rows that count from 1.
 */
#include <dirent.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "apply/app_file.h"
#include "apply/apply.h"
#include "forwarding_layer.h"
#include "support/harness.h"
#include "pictures/pictures.h"
#include "support/temp_folder.h"

namespace vorn {
namespace {

using namespace vorn::testing;

// The padding blanks are part of the items: the checks compare these strings whole. They are
// stored from index 1, so kMainItems[0] becomes menuBarItems[1].
constexpr const char* kMainItems[5] = {" Apply as...   ", " About VORN    ", " Ansi Artwork  ",
                                       " Info          ", " Quit       "};

// The main screen as the main loop shows it, in a scratch directory of its
// own (the file names typed in land in the current directory).
struct MainScreen {
  // Members are built in the order they are declared, not as listed here: the scratch directory
  // and its path come first, and ctx comes last because it takes the console and *files.
  explicit MainScreen(std::string_view keys)
      : h(keys), files(makeSystemFileLayer()), ctx(h.console, *files, buildSettings()) {
    // The old directory has to be noted before the chdir, since the destructor returns to it.
    char buf[4096];
    home = ::getcwd(buf, sizeof buf);
    EXPECT_EQ(::chdir(dir.c_str()), 0);
    h.console.page() = pictures::main();
    h.console.currentAttr = 14;
    h.console.setCursorShape(50, 50);
    for (std::size_t i = 0; i < 5; ++i) ctx.menu.menuBarItems[i + 1] = kMainItems[i];
  }
  ~MainScreen() {
    EXPECT_EQ(::chdir(home.c_str()), 0);  // the folder goes after this
  }

  // Names that begin with a dot are left out, which covers the "." and ".." entries. A set makes
  // the comparison independent of the order in which readdir delivers the names.
  std::set<std::string> filesInDir() const {
    std::set<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') out.insert(e->d_name);
      ::closedir(d);
    }
    return out;
  }
  // The saved image of name (4062 bytes checked).
  ScreenImage saved(const std::string& name) const {
    // The path is built from dir although the process already stands in that directory, so dir has
    // to be absolute.
    const std::string bytes = readWholeFile(dir + "/" + name);
    // The size is a 62-byte header plus 80 x 25 cells of two bytes: 62 + 4000 = 4062. A shorter
    // file is reported here and the copy below is skipped, so nothing is read past its end; the
    // caller then gets an image without the file's contents.
    EXPECT_EQ(bytes.size(), 4062u) << name;
    EXPECT_EQ(bytes.substr(0, 62), applicationFileHeader) << name;
    ScreenImage img;
    if (bytes.size() >= 4062) std::copy(bytes.begin() + 62, bytes.begin() + 4062, img.bytes.begin());
    return img;
  }

  // The order of these members matters. dir is initialised from scratch, and ctx refers to h and
  // files, so it must be destroyed before them. scratch is declared first and therefore goes last,
  // after the destructor body has left the directory.
  TempFolder scratch{"forms"};
  const std::string dir = scratch.path;
  Harness h;
  std::unique_ptr<FileLayer> files;
  Context ctx;
  std::string home;
};

// Both corners belong to the rectangle: {16, 7, 35, 7} is one row of 20 cells.
struct Rect {
  int x1, y1, x2, y2;
  bool holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Rows 4-25 of the image show the form picture wherever nothing was typed.
void expectPictureOutside(const ScreenImage& img, const ScreenImage& form, const std::vector<Rect>& typed) {
  // All differing cells are counted, but just the first four are printed, so a form drawn in the
  // wrong place does not flood the log with up to 1760 messages.
  int stray = 0;
  for (int y = 4; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      bool inField = false;
      for (const Rect& r : typed) inField = inField || r.holds(x, y);
      // The form picture starts in its own row 1 and is shown from page row 4 down, hence the 3:
      // page row 7 is compared with picture row 4.
      if (!inField && img.cell(x, y) != form.cell(x, y - 3)) {
        if (++stray < 5) ADD_FAILURE() << "cell (" << x << ", " << y << ") is not the picture's";
      }
    }
  EXPECT_EQ(stray, 0);
}

// A field's cells: the text, then blanks to its width, all in yellow.
void expectField(const ScreenImage& img, int x, int y, int width, const std::string& text) {
  // resize both pads and cuts: "Zeb" in a field of 20 gets 17 blanks, and a text longer than the
  // field is reduced to its width.
  std::string want = text;
  want.resize(static_cast<std::size_t>(width), ' ');
  EXPECT_EQ(rowText(img, y, x, width), want) << "field at (" << x << ", " << y << ")";
  for (int i = 0; i < width; ++i) EXPECT_EQ(img.attr(x + i, y), 14) << "(" << x + i << ", " << y << ")";
}

// Rows 1 and 3 and the edges of row 2 must still be the main picture's. Between them, columns 3-76
// hold the title and blanks. The row string starts at column 3, so a title at column 31 goes to
// offset 28.
void expectTitleRow(const ScreenImage& img, int titleColumn, const std::string& title) {
  const ScreenImage& main = pictures::main();
  for (int y : {1, 3})
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(img.cell(x, y), main.cell(x, y)) << "(" << x << ", " << y << ")";
  std::string row(74, ' ');
  row.replace(static_cast<std::size_t>(titleColumn - 3), title.size(), title);
  EXPECT_EQ(rowText(img, 2, 3, 74), row);
  for (int x = 3; x <= 76; ++x) EXPECT_EQ(img.attr(x, 2), 14);
  for (int x : {1, 2, 77, 78, 79, 80}) EXPECT_EQ(img.cell(x, 2), main.cell(x, 2)) << x;
}

// What every form leaves: the Backdrop, a blank menu row, the menu's items.
void expectMainScreenBack(MainScreen& s, int current) {
  const ScreenImage& p = s.h.console.page();
  // Whole rows of text are compared first because they make readable messages. The cell loop then
  // covers the attributes too; its ASSERT leaves this helper at the first wrong cell, while the
  // calling test goes on.
  for (int y = 4; y <= 25; ++y) EXPECT_EQ(rowText(p, y), rowText(pictures::main(), y)) << "row " << y;
  for (int y = 4; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(p.cell(x, y), pictures::main().cell(x, y));
  EXPECT_EQ(rowText(p, 2, 2, 78), std::string(78, ' '));
  EXPECT_EQ(s.ctx.menu.menuBarCurrent, current);
  EXPECT_EQ(s.ctx.menu.menuBarCount, 5);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(s.ctx.menu.menuBarItems[i + 1], kMainItems[i]);
  EXPECT_TRUE(s.h.console.display().cursorHidden());
  EXPECT_EQ(s.h.console.currentAttr, 14);
  EXPECT_EQ(s.h.platform.keysLeft(), 0u) << "the Apply pull-down does not open again";
}

TEST(PersonalForm, ArtistRunToTheEndAndSavedAsJoe) {
  std::string keys = "\r";  // Apply as Artist
  // Nine personal fields. The empty fifth needs an Enter of its own. In the seventh, Esc ends the
  // field without an Enter and drops the "23" typed, so it is saved empty.
  keys += "Zeb\rJoe Average\rMain St 5\r12345 Town\r\r" "Germany\r" "23\x1b" "VORN\r" "555-1234\r";
  // Five fields of four characters: "12ab" is stored in capitals as "12AB", and the fifth
  // character of "12345" is dropped.
  keys += "12ab\r" "12345\r" "3\r" "\r" "9\r";
  keys += "\r" "x\r" "y\r";  // asked again after an empty and a wrong answer
  // The second to fifth questions take either case. The Esc before the fourth answer does not
  // count as one, so that question still needs its N.
  keys += "n\r" "Y\r" "\x1b" "N\r" "y\r";
  // Seven message lines: the 40 letters are cut to 37, "Hi Morrow" is the second line, and the
  // last five Enters leave five lines empty.
  keys += std::string(40, 'm') + "\r" "Hi Morrow\r\r\r\r\r\r";
  keys += "\r" "joe\r" "x\r";  // Yes, the name, a dropped key, Enter
  MainScreen s(keys);
  // Four numbers serve five questions, because a yes to the fifth has a fixed retort. The tests
  // that answer the fifth with n script a fifth number.
  s.h.platform.scriptRandom({2, 1, 3, 0});
  runApplyMenu(s.ctx);

  EXPECT_EQ(s.filesInDir(), std::set<std::string>{"JOE.VAF"});
  const ScreenImage img = s.saved("JOE.VAF");
  expectTitleRow(img, 31, "Artist Application");
  // The date and time are not typed; they come from the harness's clock. The labels are six
  // characters long from column 42, so the stamps start at column 48.
  EXPECT_EQ(rowText(img, 5, 42, 16), "Date: 03-07-1993");
  EXPECT_EQ(rowText(img, 6, 42, 11), "Time: 09:05");
  EXPECT_EQ(img.attr(48, 5), 14);
  EXPECT_EQ(img.attr(52, 6), 14);

  const std::vector<std::string> personal = {"Zeb", "Joe Average", "Main St 5", "12345 Town", "",
                                             "Germany", "", "VORN", "555-1234"};
  for (std::size_t i = 0; i < personal.size(); ++i) expectField(img, 16, 7 + static_cast<int>(i), 20, personal[i]);
  const std::vector<std::string> years = {"12AB", "1234", "3", "", "9"};
  for (std::size_t i = 0; i < years.size(); ++i) expectField(img, 16, 20 + static_cast<int>(i), 4, years[i]);
  const std::vector<std::string> retorts = {"Yeps", "Nope!", "Yo man!", "Naah!", "Zeb Quarrow !"};
  for (std::size_t i = 0; i < retorts.size(); ++i) {
    const int row = 20 + static_cast<int>(i);
    EXPECT_EQ(rowText(img, row, 58, static_cast<int>(retorts[i].size())), retorts[i]);
    for (std::size_t k = 0; k < retorts[i].size(); ++k) EXPECT_EQ(img.attr(58 + static_cast<int>(k), row), 14);
  }
  expectField(img, 42, 10, 37, std::string(37, 'm'));
  expectField(img, 42, 11, 37, "Hi Morrow");
  for (int row = 12; row <= 16; ++row) expectField(img, 42, row, 37, "");
  std::vector<Rect> typed = {{48, 5, 57, 5}, {48, 6, 52, 6}, {16, 7, 35, 15}, {16, 20, 19, 24}, {42, 10, 78, 16}};
  // Each retort covers just its own length from column 58: "Yeps" takes columns 58-61. The cells
  // after it must still be the picture's.
  for (std::size_t i = 0; i < retorts.size(); ++i)
    typed.push_back({58, 20 + static_cast<int>(i), 57 + static_cast<int>(retorts[i].size()), 20 + static_cast<int>(i)});
  expectPictureOutside(img, pictures::personal_form(), typed);

  EXPECT_TRUE(s.ctx.appSaved);
  EXPECT_EQ(s.ctx.lastAppName, "JOE");
  expectMainScreenBack(s, 1);
}

TEST(PersonalForm, QuestionComesBackWithAnEmptyField) {
  // The first Enter picks Artist and the next 14 pass the nine personal and five short fields, so
  // the x below answers the first question.
  std::string keys = "\r" + std::string(14, '\r');
  keys += "x\r" "\r" "n\r" "n\rn\rn\rn\r";
  keys += std::string(7, '\r') + kRight + "\r";  // do not save
  MainScreen s(keys);
  s.h.platform.scriptRandom({0, 0, 0, 0, 0});
  runApplyMenu(s.ctx);
  const auto& reads = s.h.platform.shownAtReads;
  // Finds the first read at which the typed x is displayed, in capitals and in the editing colour
  // 63. That read fetches the Enter, so the next one shows the question asked again, and the one
  // after that shows it once more after the lone Enter.
  std::size_t typedX = 0;
  while (typedX < reads.size() && reads[typedX].page.cell(58, 20) != Cell{'X', 63}) ++typedX;
  ASSERT_LT(typedX + 2, reads.size());
  EXPECT_EQ(reads[typedX + 1].page.cell(58, 20), (Cell{' ', 63})) << "asked again, empty";
  EXPECT_EQ(reads[typedX + 2].page.cell(58, 20), (Cell{' ', 63})) << "asked again after Enter alone";
  EXPECT_EQ(reads[typedX + 1].cursorX, 58);
}

TEST(PersonalForm, CourierIsTheSameFormWithItsOwnTitleAndNoSaveWritesNothing) {
  std::string keys = kDown + kDown + "\r";
  keys += "Zed\r" + std::string(13, '\r') + "n\rn\rn\rn\rn\r" + std::string(7, '\r');
  keys += kRight + "\r";  // No, dont save
  MainScreen s(keys);
  // A name from an earlier save, so that the check at the end can tell an untouched name from a
  // cleared one.
  s.ctx.lastAppName = "EARLIER";
  s.h.platform.scriptRandom({3, 2, 1, 0, 2});
  runApplyMenu(s.ctx);

  const auto& reads = s.h.platform.shownAtReads;
  ASSERT_GT(reads.size(), 5u);
  std::size_t first = 0;  // the first field's first key
  while (first < reads.size() && !(reads[first].cursorX == 16 && reads[first].cursorY == 7)) ++first;
  ASSERT_LT(first, reads.size());
  const ScreenImage& during = reads[first].page;
  expectTitleRow(during, 31, "Courier Application");
  EXPECT_EQ(reads[first].shapeStart, 6) << "the underline cursor while the fields are entered";
  for (int y = 4; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      // Left out are the two stamps and the first field, which is drawn in its editing colour at
      // this point. One rectangle ten columns wide covers both the date and the shorter time.
      if (!Rect{48, 5, 57, 6}.holds(x, y) && !Rect{16, 7, 35, 7}.holds(x, y)) {
        ASSERT_EQ(during.cell(x, y), pictures::personal_form().cell(x, y - 3)) << x << "," << y;
      }
    }
  // The last screen before the form goes: the five N retorts, the question.
  const ScreenImage& asked = reads[reads.size() - 3].page;
  EXPECT_EQ(rowText(asked, 20, 58, 7), "No way.");
  EXPECT_EQ(rowText(asked, 24, 58, 13), "How could I ?") << "N on the fifth draws a retort too";
  EXPECT_EQ(rowText(asked, 2, 3, 34), " Yes, Save this Application !     ");
  EXPECT_EQ(rowText(asked, 2, 43, 34), " No, dont save this bullshit !    ");

  EXPECT_TRUE(s.filesInDir().empty());
  EXPECT_FALSE(s.ctx.appSaved);
  EXPECT_EQ(s.ctx.lastAppName, "EARLIER");
  expectMainScreenBack(s, 1);
}

TEST(PersonalForm, FormSinksEmptyClearingBehindItThenTheBackdropRises) {
  std::string keys = "\r" "Handle\r" + std::string(13, '\r') + "y\ry\ry\ry\ry\r" + std::string(7, '\r');
  keys += kRight + "\r";
  MainScreen s(keys);
  s.h.platform.scriptRandom({0, 0, 0, 0});
  runApplyMenu(s.ctx);
  // 22 frames out and 22 in before the fields, 22 and 22 after them.
  const auto& pauses = s.h.platform.pauses;
  ASSERT_EQ(s.h.platform.pauseCount(10), 88);
  std::vector<const HeadlessPlatform::PauseRecord*> frames;
  for (const auto& p : pauses)
    if (p.ms == 10) frames.push_back(&p);
  // The four slides have 22 frames each, so frames 44-65 are the filled-in form going out. In
  // frame 44 it has sunk one row: row 4 is blank and picture row 4 stands in page row 8. "Handle"
  // was typed in that picture row, so its absence there shows that the empty picture is the one
  // moving.
  const ScreenImage& firstOut = frames[44]->shown->page;
  EXPECT_EQ(rowText(firstOut, 4), std::string(80, ' ')) << "the row above the sinking form is cleared";
  EXPECT_EQ(firstOut.attr(1, 4), 14);
  EXPECT_EQ(rowText(firstOut, 8, 16, 6), rowText(pictures::personal_form(), 4, 16, 6))
      << "the empty picture slides, not the filled-in page";
  const ScreenImage& lastOut = frames[65]->shown->page;
  for (int y = 4; y <= 25; ++y) EXPECT_EQ(rowText(lastOut, y), std::string(80, ' ')) << y;
}

TEST(SiteForm, RunToTheEndKeepsCaseAndLeavesTheSecondItemCurrent) {
  // Numbered entries, each different, so that a value landing in the wrong field is noticed. The
  // mixed case shows that this form does not turn its fields into capitals.
  std::vector<std::string> entries;
  for (int i = 1; i <= 29; ++i) entries.push_back("Fld" + std::to_string(i) + "aB");
  entries[9] = "The Quiet Lantern BBS x";  // 23 characters: 20 are kept
  // Entry 21 is the first of the wide fields and is cut to 37 characters.
  entries[21] = std::string(40, 'q');
  std::string keys = kDown + "\r";
  for (const auto& e : entries) keys += e + "\r";
  keys += "\r" "\x1b" "\r";  // Yes, Esc keeps MYAPP, Enter
  MainScreen s(keys);
  runApplyMenu(s.ctx);

  EXPECT_EQ(s.filesInDir(), std::set<std::string>{"MYAPP.VAF"});
  EXPECT_EQ(s.ctx.lastAppName, "MYAPP");
  const ScreenImage img = s.saved("MYAPP.VAF");
  expectTitleRow(img, 30, "Dist. Site Application");
  EXPECT_EQ(rowText(img, 5, 48, 10), "03-07-1993");
  EXPECT_EQ(rowText(img, 6, 48, 5), "09:05");
  // The offsets turn an entry's index into its row. Entries 0-8 fill rows 7-15, entry 9 is in row
  // 19, 10-14 in rows 20-24, and 15-20 in the right column from row 19. The wide fields follow
  // from row 10: entry 22 is in row 22 - 11 = 11.
  for (int i = 0; i < 9; ++i) expectField(img, 16, 7 + i, 20, entries[static_cast<std::size_t>(i)]);
  expectField(img, 16, 19, 20, "The Quiet Lantern BB");
  for (int i = 10; i < 15; ++i) expectField(img, 16, 10 + i, 20, entries[static_cast<std::size_t>(i)]);
  for (int i = 15; i < 21; ++i) expectField(img, 58, 4 + i, 20, entries[static_cast<std::size_t>(i)]);
  expectField(img, 42, 10, 37, std::string(37, 'q'));
  for (int i = 22; i < 29; ++i) expectField(img, 42, i - 11, 37, entries[static_cast<std::size_t>(i)]);
  expectPictureOutside(img, pictures::site_form(),
                       {{48, 5, 57, 5}, {48, 6, 52, 6}, {16, 7, 35, 15}, {16, 19, 35, 24}, {58, 19, 77, 24},
                        {42, 10, 78, 17}});
  expectMainScreenBack(s, 2);
}

TEST(SaveDialog, StepsOnTheMenuRow) {
  MainScreen s("\r" "\r" "\r");
  s.ctx.lastAppName = "JOE";  // from an earlier save: MYAPP is proposed again
  // Something has to stand on the menu row before the dialog overwrites it; otherwise the
  // comparison with before could not show that the image was taken ahead of the question.
  s.h.console.moveCursor(2, 2);
  s.h.console.writeText("  title");
  const ScreenImage before = s.h.console.page();
  runSaveDialog(s.ctx, 3);

  const auto& reads = s.h.platform.shownAtReads;
  ASSERT_EQ(reads.size(), 3u);
  // The 78 columns are 1 blank, 34 for Yes, 6 blanks, 34 for No and 3 blanks, which puts the items
  // at columns 3 and 43. Attribute 47 marks the chosen one.
  EXPECT_EQ(rowText(reads[0].page, 2, 2, 78), " " + std::string(" Yes, Save this Application !     ") +
                                                  std::string(6, ' ') + " No, dont save this bullshit !    " +
                                                  std::string(3, ' '));
  EXPECT_EQ(reads[0].page.attr(3, 2), 47);
  EXPECT_EQ(reads[0].page.attr(43, 2), 14);
  EXPECT_TRUE(reads[0].cursorHidden());
  // The prompt is 55 characters from column 3, so the field starts at column 58. It is 8 wide, and
  // after the five letters of MYAPP the cursor stands at 63.
  EXPECT_EQ(rowText(reads[1].page, 2, 3, 63),
            "Enter filename to save to (8 digits max, no extension):MYAPP   ");
  EXPECT_EQ(reads[1].page.attr(58, 2), 63);
  EXPECT_EQ(reads[1].shapeStart, 6);
  EXPECT_EQ(reads[1].cursorX, 63) << "the proposal's end";
  EXPECT_EQ(rowText(reads[2].page, 2, 3, 70),
            "Saving MYAPP.VAF...Done. See end of program for info !   [KICK RETURN]");
  EXPECT_TRUE(reads[2].cursorHidden());

  EXPECT_EQ(s.saved("MYAPP.VAF"), before) << "the image is the page before the question";
  EXPECT_TRUE(s.ctx.appSaved);
  // The second argument of runSaveDialog is the menu item to be current afterwards.
  EXPECT_EQ(s.ctx.menu.menuBarCurrent, 3);
  EXPECT_EQ(s.ctx.menu.menuBarCount, 5);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(s.ctx.menu.menuBarItems[i + 1], kMainItems[i]);
  EXPECT_TRUE(s.h.console.display().cursorHidden());
}

TEST(SaveDialog, EightLetterNameAndALaterSaveReplacingTheFirst) {
  // Two full rounds of keys, one for each call. Typing replaces the proposed name, and
  // "abcdefghij" is cut to eight letters, so both rounds end at the same file. The digit at (10,
  // 10) tells which image the file holds.
  MainScreen s("\r" "abcdefghij\r" "\r" "\r" "abcdefgh\r" "\r");
  s.h.console.page().ch(10, 10) = '1';
  runSaveDialog(s.ctx, 1);
  EXPECT_EQ(rowText(s.h.console.page(), 2, 3, 73),
            "Saving ABCDEFGH.VAF...Done. See end of program for info !   [KICK RETURN]");
  s.h.console.page().ch(10, 10) = '2';
  runSaveDialog(s.ctx, 1);
  EXPECT_EQ(s.filesInDir(), std::set<std::string>{"ABCDEFGH.VAF"});
  EXPECT_EQ(s.saved("ABCDEFGH.VAF").ch(10, 10), '2');
}

// Forwards every file step to the system, noting what the display showed
// when the first file was created.
struct SpyLayer : ForwardingLayer {
  explicit SpyLayer(HeadlessPlatform& p) : platform(p) {}
  HeadlessPlatform& platform;
  std::optional<Display> shownAtCreate;
  int createExclusive(int folder, const std::string& path) override {
    // Copies the display last presented, not the console's page, so text that was written but not
    // yet shown would not count. Later creations leave the first copy alone.
    if (!shownAtCreate) shownAtCreate = platform.lastPresented;
    return real->createExclusive(folder, path);
  }
};

TEST(SaveDialog, ProgressLineIsOnTheScreenBeforeTheFileIsWritten) {
  MainScreen s("\r" "joe\r" "\r");
  SpyLayer spy(s.h.platform);
  // This Context shares the console but saves through the spy. Its menu is separate, so the main
  // items have to be copied over.
  Context ctx(s.h.console, spy, buildSettings());
  ctx.menu = s.ctx.menu;
  runSaveDialog(ctx, 1);
  ASSERT_TRUE(spy.shownAtCreate.has_value());
  EXPECT_EQ(rowText(spy.shownAtCreate->page, 2, 2, 78), " Saving JOE.VAF..." + std::string(60, ' '));
  EXPECT_EQ(s.filesInDir(), std::set<std::string>{"JOE.VAF"});
}

TEST(SaveDialog, FailedSaveTellsWhyAndAsksAgainProposingTheNameTried) {
  // The rejected name is proposed again with the cursor at its end, so seven backspaces remove the
  // seven characters of NODIR/X before joe is typed.
  MainScreen s("\r" "nodir/x\r" "\r" "\x08\x08\x08\x08\x08\x08\x08" "joe\r" "\r");
  s.h.console.page().ch(30, 12) = 'F';
  const ScreenImage before = s.h.console.page();
  runSaveDialog(s.ctx, 1);

  const auto& reads = s.h.platform.shownAtReads;
  // Yes, "nodir/x" and Enter, the line, then the name again.
  const std::size_t failLine = 1 + 8;
  ASSERT_GT(reads.size(), failLine + 1);
  EXPECT_EQ(rowText(reads[failLine].page, 2, 2, 78),
            " Cannot save NODIR/X.VAF: No such file or directory" + std::string(27, ' '));
  EXPECT_TRUE(reads[failLine].cursorHidden());
  EXPECT_EQ(rowText(reads[failLine + 1].page, 2, 3, 63),
            "Enter filename to save to (8 digits max, no extension):NODIR/X ");
  EXPECT_EQ(reads[failLine + 1].page.attr(58, 2), 63) << "a field being edited";
  EXPECT_EQ(rowText(s.h.console.page(), 2, 3, 68),
            "Saving JOE.VAF...Done. See end of program for info !   [KICK RETURN]");
  EXPECT_EQ(s.filesInDir(), std::set<std::string>{"JOE.VAF"}) << "nothing else was left behind";
  EXPECT_EQ(s.saved("JOE.VAF"), before) << "the form as it was before the question";
  EXPECT_TRUE(s.ctx.appSaved);
  EXPECT_EQ(s.ctx.lastAppName, "JOE");
  EXPECT_EQ(s.h.platform.keysLeft(), 0u);
}

TEST(SaveDialog, CtrlBreakAtTheFailureLineEndsWithNothingSaved) {
  // No key is left after the name's Enter, so the wait at the failure line can be ended by nothing
  // but the break.
  MainScreen s("\r" "a\r");
  s.h.platform.pushBreakAt(60000);  // while the line waits for Enter
  ASSERT_EQ(::mkdir("A.VAF", 0755), 0);  // the name is taken by a directory
  try {
    runSaveDialog(s.ctx, 1);
    FAIL() << "Ctrl-Break ends the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 255);
  }
  EXPECT_FALSE(s.ctx.appSaved);
  EXPECT_EQ(s.filesInDir(), std::set<std::string>{"A.VAF"});
  EXPECT_EQ(rowText(s.h.platform.shownAtReads.back().page, 2, 3, 33), "Cannot save A.VAF: Is a directory");
}

TEST(SaveDialog, TypedCp437NameGoesToTheFileSystemAsTheScreenShowsIt) {
  // In code page 437 these bytes are é and ü. The application's name keeps them as typed, without
  // capitals, while the file name is their UTF-8 form.
  MainScreen s("\r" "\x82\x81\r" "\r");
  runSaveDialog(s.ctx, 1);
  EXPECT_EQ(s.ctx.lastAppName, "\x82\x81");
  EXPECT_EQ(s.filesInDir(), std::set<std::string>{"\xc3\xa9\xc3\xbc.VAF"}) << "éü.VAF in UTF-8";
  // Codes below 32 and 127 are translated to the glyphs that the code page shows for them, here a
  // pair of notes and a house. The slash stays a separator.
  EXPECT_EQ(fileSystemName("A\x0e\x7f/\x9b"), "A\xe2\x99\xab\xe2\x8c\x82/\xc2\xa2");
}

// The save directory of a door: every name that could leave it is asked
// again, with the reason on the menu row.
TEST(SaveDialog, RestrictedNamesNeverLeaveTheSaveDirectory) {
  MainScreen s("");
  ASSERT_EQ(::mkdir("box", 0755), 0);
  // With box/A in place, "a/b" could be saved if it got as far as the file system, so its refusal
  // must come from the check of the name.
  ASSERT_EQ(::mkdir("box/A", 0755), 0);
  s.ctx.saveDirectory = s.dir + "/box";
  s.ctx.restrictedNames = true;
  const std::string clear = "\x18";  // Ctrl-X empties the field
  // The literal "a\x07" "b" is split because a hex escape takes in all hex digits that follow:
  // "\x07b" would be the single character 7B.
  const std::vector<std::string> refused = {"../x", "/etc/x", "a/b", "..", "", "a\x0e", "a\x07" "b", "x.y", "a b"};
  std::string keys = "\r";
  // Each refused name needs a second Enter to leave the line with the reason. Clearing first
  // matters most for the empty name: without it, Enter would accept whatever the field proposes.
  for (const std::string& name : refused) keys += clear + name + "\r" + "\r";
  keys += clear + "ok-1_Z\r" + "\r";
  s.h.platform.pushKeys(keys);
  runSaveDialog(s.ctx, 1);

  int told = 0;
  for (const Display& d : s.h.platform.shownAtReads)
    if (rowText(d.page, 2, 3, 30) == "Only letters, digits, - and _ ") ++told;
  EXPECT_EQ(told, static_cast<int>(refused.size()));
  EXPECT_EQ(s.filesInDir(), std::set<std::string>{"box"});
  std::set<std::string> inBox;
  if (DIR* d = ::opendir("box")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') inBox.insert(e->d_name);
    ::closedir(d);
  }
  EXPECT_EQ(inBox, (std::set<std::string>{"A", "OK-1_Z.VAF"}));
  EXPECT_EQ(::access("/etc/X.VAF", F_OK), -1);
  EXPECT_EQ(s.saved("box/OK-1_Z.VAF").ch(1, 1), pictures::main().ch(1, 1));
}

TEST(SaveDialog, UnrestrictedNamesGoToTheSaveDirectoryAsTyped) {
  MainScreen s("\r" "a/b\r" "\r");
  ASSERT_EQ(::mkdir("out", 0755), 0);
  ASSERT_EQ(::mkdir("out/A", 0755), 0);
  // A relative save directory is taken from the current one, which is the scratch directory here.
  // The typed name becomes A/B, so out/A must exist already.
  s.ctx.saveDirectory = "out";
  runSaveDialog(s.ctx, 1);
  EXPECT_EQ(s.saved("out/A/B.VAF").ch(1, 1), pictures::main().ch(1, 1));
}

TEST(Stamps, DateAndTimeFromTheClock) {
  // The fields of t are year, month, day, hour and minute, while the stamp puts the month first.
  // The cases cover padding with zeros, midnight, and two-digit months and days.
  struct Case {
    DateTime t;
    const char* date;
    const char* time;
  };
  for (const Case& k : std::vector<Case>{{{1993, 3, 7, 9, 5}, "03-07-1993", "09:05"},
                                         {{1993, 3, 7, 0, 0}, "03-07-1993", "00:00"},
                                         {{2024, 12, 31, 23, 59}, "12-31-2024", "23:59"},
                                         {{1999, 10, 1, 12, 30}, "10-01-1999", "12:30"}}) {
    Harness h;
    h.platform.clock = k.t;
    h.console.currentAttr = 14;
    h.console.moveCursor(48, 5);
    writeDateStamp(h.console);
    EXPECT_EQ(rowText(h.console.page(), 5, 48, 10), k.date);
    // The cursor ends just behind the stamp: 48 + 10 = 58 for the date, and 48 + 5 = 53 for the
    // time below.
    EXPECT_EQ(h.console.cursorX(), 58);
    h.console.moveCursor(48, 6);
    writeTimeStamp(h.console);
    EXPECT_EQ(rowText(h.console.page(), 6, 48, 5), k.time);
    EXPECT_EQ(h.console.cursorX(), 53);
    EXPECT_EQ(h.console.page().attr(48, 6), 14);
  }
}

TEST(ApplyMenu, PullDownAtColumnOneAndNothingRunsWithoutAChoice) {
  MainScreen esc(kEsc);
  const ScreenImage before = esc.h.console.page();
  runApplyMenu(esc.ctx);
  ASSERT_EQ(esc.h.platform.shownAtReads.size(), 1u);
  const ScreenImage& open = esc.h.platform.shownAtReads[0].page;
  // 218, 191 and 192 are the frame's corners in code page 437. The three items lie in rows 5-7
  // between the frame rows 4 and 8, with their text from column 4.
  EXPECT_EQ(open.ch(1, 4), 218);
  EXPECT_EQ(open.ch(22, 4), 191) << "16 characters wide: the frame covers columns 1-22";
  EXPECT_EQ(open.ch(1, 8), 192);
  EXPECT_EQ(rowText(open, 5, 4, 15), "Apply as Artist");
  EXPECT_EQ(rowText(open, 7, 4, 16), "Apply as Courier");
  EXPECT_EQ(esc.h.console.page(), before);
  EXPECT_EQ(esc.ctx.menu.menuBarCurrent, 1);
  EXPECT_EQ(esc.h.platform.pauseCount(10), 0);

  // Each further screen notes the directory of the one before as its home. They are destroyed in
  // reverse order, so the changes of directory unwind correctly. Left from item 1 wraps round to
  // item 5.
  MainScreen left(kLeft);
  runApplyMenu(left.ctx);
  EXPECT_EQ(left.ctx.menu.menuBarCurrent, 5);
  EXPECT_TRUE(left.ctx.menu.menuMoved);
  MainScreen right(kRight);
  runApplyMenu(right.ctx);
  EXPECT_EQ(right.ctx.menu.menuBarCurrent, 2);
}

}  // namespace
}  // namespace vorn
