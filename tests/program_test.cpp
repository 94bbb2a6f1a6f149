/*
 * Runs the whole program on scripted keys, from the start question through the menus to the
 * farewell, and checks the exit code and the screen left behind. A run ends in one of two ways: it
 * returns a RunResult, or the script runs dry and KeysExhausted comes out of go(). Tests use the
 * second way on purpose to stop the program where it waits and look at the screen there. One test
 * calls the start question and the quit menu itself, because runVornapp would reset the state it
 * needs.
 */
#include <gtest/gtest.h>

#include "apply/app_file.h"
#include "support/harness.h"
#include "pictures/pictures.h"
#include "shell/program.h"

namespace vorn {
namespace {

using namespace vorn::testing;

// The order of the members matters: ctx is built from h.console and *files, so both must be
// declared before it. Members are destroyed in reverse, so ctx also goes first.
struct ProgramRun {
  explicit ProgramRun(std::string_view keys, std::vector<std::string> args = {})
      : h(keys), files(makeSystemFileLayer()), ctx(h.console, *files, buildSettings(), std::move(args)) {
    // A test that reads shownAtReads has to turn this on again before go().
    h.platform.recordDisplays = false;  // long runs: keep memory small
  }
  RunResult go() { return runVornapp(ctx); }
  Harness h;
  std::unique_ptr<FileLayer> files;
  Context ctx;
};

// Rows 1 to 3 are left out, because the menu bar draws its items on row 2 over the picture.
bool showsBackdrop(const ScreenImage& page) {
  for (int y = 4; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x)
      if (page.cell(x, y) != pictures::main().cell(x, y)) return false;
  return true;
}

TEST(StartUp, QuestionIsAskedAgainUntilYOrN) {
  // Three answers are refused before the n: the letter x, an empty line and Esc.
  ProgramRun r("x\r\r\x1bn\r");
  RunResult result = r.go();
  EXPECT_EQ(result.exitCode, 5);
  const ScreenImage& p = r.h.console.page();
  // The n was typed in lower case and is shown in upper case. The question takes 31 columns, so
  // the answer stands in column 32.
  EXPECT_EQ(rowText(p, 1, 1, 32), "Do you wear sportshoes (Y/N) ? N");
  EXPECT_EQ(p.attr(1, 1), 1) << "the question is left in the typewriter's blue";
  EXPECT_EQ(p.attr(32, 1), 14) << "the answer in the editor's yellow";
  EXPECT_EQ(rowText(p, 2, 1, 5), "     ");
  EXPECT_EQ(rowText(p, 3, 1, 6), "Sorry.");
  EXPECT_EQ(rowText(p, 4, 1, 48), "You have to wear sportshoes to run this program.");
  EXPECT_EQ(rowText(p, 5, 1, 29), "Buy some and try again later.");
  EXPECT_EQ(r.h.console.cursorY(), 6);
  EXPECT_EQ(r.h.console.currentAttr, 7) << "the start attribute is given back";
  EXPECT_FALSE(r.h.console.display().fullScreen) << "the main screen never showed";
}

TEST(StartUp, EscAfterYDoesNotCount) {
  // The second y and its Enter give the answer that counts. Left on the bar then wraps from item 1
  // to 5, and the two Enters open Quit and take its first entry.
  ProgramRun r("y\x1by\r" + kLeft + "\r\r");  // then Quit, Yes
  RunResult result = r.go();
  EXPECT_EQ(result.exitCode, 0);
}

TEST(StartUp, YesShowsTheMainScreen) {
  ProgramRun r("Y\r");
  EXPECT_THROW(r.go(), KeysExhausted);  // it waits on the menu bar
  const Display& d = r.h.console.display();
  EXPECT_TRUE(d.fullScreen);
  EXPECT_TRUE(d.cursorHidden());
  EXPECT_TRUE(showsBackdrop(d.page));
  EXPECT_EQ(rowText(d.page, 2, 3, 15), " Apply as...   ");
  EXPECT_EQ(d.page.attr(3, 2), 47);
  EXPECT_EQ(d.page.cell(1, 1), pictures::main().cell(1, 1));
  EXPECT_EQ(r.h.platform.pauseCount(10), 22) << "the Backdrop rose in 22 frames";
  EXPECT_TRUE(r.h.platform.seeded()) << "the random source is seeded at start";
  // The cursor is saved after the answer's Enter, so it stands at the start of row 2, which is the
  // row where the farewell begins.
  EXPECT_EQ(r.ctx.savedCursorY, 2);
  EXPECT_EQ(r.ctx.savedCursorX, 1);
}

TEST(MainLoop, WalkEveryPullDownAndQuit) {
  // Enter on Apply, Esc; Right on the bar, About's pull-down, Esc; Artwork,
  // Esc; Info, Esc; then from Apply's pull-down Left to Quit, from Quit's
  // pull-down Right to Apply, Left again to Quit, Nah; then Quit, Yes.
  std::string keys = "y\r";
  keys += "\r\x1b";
  keys += kRight + "\r\x1b";
  keys += kRight + "\r\x1b";
  keys += kRight + "\r\x1b";
  keys += kLeft + kLeft + kLeft + "\r" + kLeft + kRight + kLeft + kDown + "\r";
  keys += "\r\r";
  ProgramRun r(keys);
  RunResult result = r.go();
  EXPECT_EQ(result.exitCode, 0);
  // With no key left over, each Enter, Esc and arrow was taken by some menu; a pull-down that
  // failed to open would shift the rest of the script.
  EXPECT_EQ(r.h.platform.keysLeft(), 0u);
  const ScreenImage& p = r.h.console.page();
  EXPECT_EQ(rowText(p, 1, 1, 31), "Do you wear sportshoes (Y/N) ? ");
  EXPECT_EQ(rowText(p, 2, 1, 51), "Thank you for using the VORN Application Maker 3.00");
  EXPECT_EQ(p.attr(1, 2), 2);
  // The opening words fill 24 columns, so column 25 is the first letter of the program's name,
  // which has a brighter colour.
  EXPECT_EQ(p.attr(25, 2), 10);
  EXPECT_EQ(rowText(p, 3, 1, 10), "          ") << "no reminder without a saved application";
  EXPECT_FALSE(r.h.console.display().fullScreen);
  EXPECT_FALSE(r.h.console.display().cursorHidden());
  EXPECT_EQ(r.h.console.display().shapeStart, 6);
  EXPECT_EQ(r.h.console.currentAttr, 7);
}

TEST(MainLoop, PullDownsLeaveThePageAsTheyFoundIt) {
  // Open each pull-down in turn from the bar and close it with Esc; the page
  // seen at the bar's next key read must equal the one before.
  std::string keys = "y\r";
  // The fifth Right wraps the bar from item 5 back to 1, and the run then stops there for want of
  // keys.
  for (int i = 0; i < 5; ++i) keys += "\r\x1b" + kRight;
  ProgramRun r(keys);
  r.h.platform.recordDisplays = true;
  EXPECT_THROW(r.go(), KeysExhausted);
  const auto& reads = r.h.platform.shownAtReads;
  // Reads: 2 for the start, then per command: Enter, Esc, 0, scan code.
  for (std::size_t i = 0; i < 5; ++i) {
    // For i = 1 the reads are 6 to 9: Enter on the bar, Esc in the pull-down, then the two bytes
    // of Right. Reads 6 and 8 both happen on the bar with the same item current, so their pages
    // must be equal.
    const ScreenImage& atEnter = reads[2 + 4 * i].page;
    const ScreenImage& afterEsc = reads[2 + 4 * i + 2].page;
    EXPECT_EQ(atEnter, afterEsc) << "command " << i + 1;
    EXPECT_NE(reads[2 + 4 * i + 1].page, atEnter) << "the pull-down showed";
  }
}

TEST(MainLoop, FarewellRemindsOfTheLastSavedFile) {
  ProgramRun r("y\r\r");
  r.ctx.appSaved = true;  // as the save dialog leaves it
  r.ctx.lastAppName = "JOE";
  // runVornapp clears appSaved before the loop; drive the loop directly.
  r.h.console.setFullScreen(false);
  try {
    askStartQuestion(r.ctx);
    // The screen and the cursor must be saved after the question and before the quit menu, since
    // the farewell is written below the question from that position.
    r.ctx.savedDosScreen = r.h.console.page();
    r.ctx.savedCursorX = r.h.console.cursorX();
    r.ctx.savedCursorY = r.h.console.cursorY();
    r.ctx.menu.menuBarCurrent = 5;
    runQuitMenu(r.ctx);
    FAIL() << "Quit Yes ends the program";
  } catch (const ProgramEnd& end) {
    // Choosing Yes does not return: the quit menu throws ProgramEnd, which is caught here because
    // runVornapp is not in the call chain.
    EXPECT_EQ(end.code, 0);
  }
  const ScreenImage& p = r.h.console.page();
  EXPECT_EQ(rowText(p, 2, 1, 24), "Thank you for using the ");
  EXPECT_EQ(rowText(p, 3, 1, 5), "     ");
  EXPECT_EQ(rowText(p, 4, 1, 59), "And do not forget to upload your application file (JOE.VAF)");
  const std::string phone = r.ctx.settings.uploadBbsPhone;
  // The fixed text is 22 characters before the number and 18 after it, which makes the 40. Reading
  // the number from the settings lets it change without touching the test.
  EXPECT_EQ(rowText(p, 5, 1, static_cast<int>(40 + phone.size())),
            "to The Quiet Lantern (" + phone + "). Put it into the");
  EXPECT_EQ(rowText(p, 6, 1, 59), "VORN section (in the art conference) and make it private to");
  EXPECT_EQ(rowText(p, 7, 1, 57), "MORROW KASK. You will be contacted in less than 48 hours.");
  EXPECT_EQ(rowText(p, 9, 1, 23), "Thank you for applying!");
  EXPECT_EQ(p.attr(1, 9), 1);
  EXPECT_EQ(r.h.console.cursorY(), 10);
}

TEST(MainLoop, ViewArgumentIsComparedWholeAfterUpperCasing) {
  for (const char* arg : {"view", "View", "VIEW"}) {
    ProgramRun r("y\r", {arg, "/nonexistent/x.vaf"});
    EXPECT_THROW(r.go(), KeysExhausted) << arg;  // it waits for the password
    // A view run is told from an interactive one by the pauses of 10: none here, against the 22
    // frames of the rising Backdrop below.
    EXPECT_EQ(r.h.platform.pauseCount(10), 0) << arg << ": the Backdrop must not rise";
    EXPECT_EQ(r.h.console.page().cell(1, 1), (Cell{' ', 3})) << arg;
  }
  // Longer words that begin with VIEW, and a word that is only its beginning, must not start the
  // viewer.
  for (const char* arg : {"VIEWER", "VIEW2", "vie"}) {
    ProgramRun r("y\r", {arg});
    EXPECT_THROW(r.go(), KeysExhausted) << arg;
    EXPECT_EQ(r.h.platform.pauseCount(10), 22) << arg << ": the interactive run";
  }
}

TEST(MainLoop, CtrlBreakOnTheMenuBarEndsWith255) {
  ProgramRun r("y\r");
  r.h.platform.pushBreakAt(0);
  // The break ends the run with an ordinary result, so go() returns 255 and no KeysExhausted comes
  // out, although the script holds nothing for the bar.
  EXPECT_EQ(r.go().exitCode, 255);
}

}  // namespace
}  // namespace vorn
