/*
 * Drives a console on a scripted platform, with one new Harness per scenario so that no page,
 * cursor or queued key carries over. Input goes in through the platform's queues, and results are
 * read back as cells, cursor position and display state. The page has 80 columns and 25 rows
 * counted from 1; cell takes the column first, while rowText takes the row first. Ctrl-Break comes
 * out of the console calls as a ProgramEnd exception.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

namespace vorn {
namespace {

using testing::Harness;
using testing::rowText;

// One bad coordinate rejects the whole move: 81,5 must leave the cursor at 10,5, where clamping
// would give 80,5.
TEST(Console, MovesOffThePageAreDroppedWhole) {
  Harness h;
  h.console.moveCursor(10, 5);
  for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {10, 26}, {10, 0}, {-3, 7}, {300, 300}}) {
    h.console.moveCursor(x, y);
    EXPECT_EQ(h.console.cursorX(), 10) << x << "," << y;
    EXPECT_EQ(h.console.cursorY(), 5) << x << "," << y;
  }
}

TEST(Console, ControlBytesOfWriteChar) {
  Harness h;
  Console& c = h.console;
  const ScreenImage before = c.page();
  c.moveCursor(1, 3);
  c.writeChar(8);  // stays at column 1, never to the row above
  EXPECT_EQ(c.cursorX(), 1);
  EXPECT_EQ(c.cursorY(), 3);
  c.moveCursor(10, 3);
  c.writeChar(7);
  EXPECT_EQ(h.platform.beeps, 1);
  EXPECT_EQ(c.cursorX(), 10);
  c.writeChar(10);
  EXPECT_EQ(c.cursorX(), 10);
  EXPECT_EQ(c.cursorY(), 4);
  // Carriage return resets only the column. The row stays 4, which the check of cell (1, 4) below
  // relies on.
  c.writeChar(13);
  EXPECT_EQ(c.cursorX(), 1);
  EXPECT_EQ(c.page(), before) << "7, 8, 10 and 13 change no cell";

  c.currentAttr = 30;
  c.writeChar(9);  // any other byte is stored, control bytes too
  EXPECT_EQ(c.page().cell(1, 4), (Cell{9, 30}));
  EXPECT_EQ(c.cursorX(), 2);
}

TEST(Console, AdvanceFromColumn80AndScrollAtTheBottom) {
  Harness h;
  Console& c = h.console;
  // Column 80 wraps as soon as it is filled, not when the next character arrives.
  c.moveCursor(80, 3);
  c.writeChar('A');
  EXPECT_EQ(c.cursorX(), 1);
  EXPECT_EQ(c.cursorY(), 4);

  c.currentAttr = 7;
  c.moveCursor(1, 1);
  c.writeText("top");
  c.moveCursor(1, 2);
  c.writeText("second");
  // A new attribute tells the blank row apart from the older text. Z is stored at 80,25 and the
  // advance then scrolls the page: Z ends on row 24, "second" moves from row 2 to row 1, and "top"
  // is lost.
  c.currentAttr = 0x1E;
  c.moveCursor(80, 25);
  c.writeChar('Z');
  EXPECT_EQ(c.page().cell(80, 24), (Cell{'Z', 0x1E}));
  EXPECT_EQ(rowText(c.page(), 1, 1, 6), "second");
  for (int x = 1; x <= 80; ++x) ASSERT_EQ(c.page().cell(x, 25), (Cell{' ', 0x1E}));
  EXPECT_EQ(c.cursorX(), 1);
  EXPECT_EQ(c.cursorY(), 25);

  c.currentAttr = 5;
  c.writeChar(10);  // line feed on row 25 scrolls as well
  EXPECT_EQ(c.page().cell(80, 23).ch, 'Z');
  EXPECT_EQ(c.page().cell(3, 25), (Cell{' ', 5}));
  EXPECT_EQ(c.display().scrolls, 2u);
}

TEST(Console, ClearsUseCurrentAttr) {
  Harness h;
  Console& c = h.console;
  c.currentAttr = 14;
  c.moveCursor(30, 9);
  c.clearScreen();
  EXPECT_EQ(c.cursorX(), 1);
  EXPECT_EQ(c.cursorY(), 1);
  EXPECT_EQ(c.page().cell(80, 25), (Cell{' ', 14}));
  c.moveCursor(5, 2);
  c.writeText("abcdefgh");
  // The clear includes the cursor's own cell: a, b and c in columns 5 to 7 keep attribute 14, and
  // column 8 onwards becomes blank with attribute 3.
  c.currentAttr = 3;
  c.moveCursor(8, 2);
  c.clearToLineEnd();
  EXPECT_EQ(rowText(c.page(), 2, 5, 4), "abc ");
  EXPECT_EQ(c.page().cell(7, 2).attr, 14);
  EXPECT_EQ(c.page().cell(80, 2), (Cell{' ', 3}));
  EXPECT_EQ(c.cursorX(), 8);
}

TEST(Console, PutStringAtStartsOneColumnRightAndRunsOn) {
  Harness h;
  Console& c = h.console;
  c.currentAttr = 9;
  c.moveCursor(40, 20);
  // The column given is the one before the text, so 10 puts the first character in column 11. The
  // attribute is passed in, and neither the cursor nor currentAttr changes.
  c.putStringAt(10, 5, "ab", 14);
  EXPECT_EQ(c.page().cell(11, 5), (Cell{'a', 14}));
  EXPECT_EQ(c.page().cell(12, 5), (Cell{'b', 14}));
  EXPECT_EQ(c.page().cell(10, 5).ch, ' ');
  EXPECT_EQ(c.cursorX(), 40);
  EXPECT_EQ(c.currentAttr, 9);

  // Text starts in column 79, fills 80, and continues in columns 1 and 2 of row 7.
  c.putStringAt(78, 6, "wxyz", 47);
  EXPECT_EQ(rowText(c.page(), 6, 79, 2), "wx");
  EXPECT_EQ(rowText(c.page(), 7, 1, 2), "yz");
  EXPECT_EQ(c.page().cell(2, 7).attr, 47);

  const ScreenImage before = c.page();
  c.putStringAt(1, 1, "", 14);
  // With the shift of one column this starts just after the last cell, so nothing is stored and
  // nothing scrolls.
  c.putStringAt(80, 25, "past the end", 14);
  c.putStringAt(-500, -9, "before the start", 14);
  c.putCell(0, 0, 14, 'X');
  c.putCell(81, 25, 14, 'X');
  c.shadeCell(1, 26);
  EXPECT_EQ(c.page(), before) << "no write lands outside the page";
}

TEST(Console, ShadeCellKeepsTheCharacter) {
  Harness h;
  h.console.putCell(4, 4, 14, 'Q');
  h.console.shadeCell(4, 4);
  EXPECT_EQ(h.console.page().cell(4, 4), (Cell{'Q', 8}));
}

TEST(Console, SaveAndRestoreFollowTheVideoKind) {
  Harness h;
  Console& c = h.console;
  c.putCell(1, 1, 14, 'C');
  ScreenImage image;
  // A pattern found on neither page, so a copy in either direction would show.
  image.fill(Cell{'i', 1});

  // For this kind both save and restore do nothing.
  h.platform.kind = VideoKind::Other;
  ScreenImage untouched = image;
  c.savePage(untouched);
  EXPECT_EQ(untouched, image);
  const ScreenImage page = c.page();
  c.restorePage(image);
  EXPECT_EQ(c.page(), page);

  h.platform.kind = VideoKind::Monochrome;
  c.monochromePage().fill(Cell{'m', 7});
  c.savePage(untouched);
  EXPECT_EQ(untouched.cell(5, 5), (Cell{'m', 7}));
  c.restorePage(image);
  EXPECT_EQ(c.monochromePage(), image);
  EXPECT_EQ(c.page(), page) << "the colour page is not the one a monochrome machine shows";

  h.platform.kind = VideoKind::Colour;
  // The buffer still holds the monochrome cells, so equality proves that the save overwrote it.
  c.savePage(untouched);
  EXPECT_EQ(untouched, page);
  c.restorePage(image);
  EXPECT_EQ(c.page(), image);
}

// Bit 5 is worth 32: 50 is 32 + 18 and 33 is 32 + 1, while 6 and 1 lack it.
TEST(Console, CursorShapeHidesWithBit5) {
  Harness h;
  h.console.setCursorShape(50, 50);
  EXPECT_TRUE(h.console.display().cursorHidden());
  h.console.setCursorShape(33, 50);
  EXPECT_TRUE(h.console.display().cursorHidden());
  h.console.setCursorShape(6, 7);
  EXPECT_FALSE(h.console.display().cursorHidden());
  h.console.setCursorShape(1, 7);
  EXPECT_FALSE(h.console.display().cursorHidden());
}

TEST(Console, CtrlBreakEndsAtTheNextReadTextWriteOrPause) {
  {
    Harness h;
    // The break is due before any key is read, so readKey must throw instead of returning 'a'.
    h.platform.pushBreakAt(0);
    h.platform.pushKeys("abc");
    try {
      h.console.readKey();
      FAIL() << "Ctrl-Break must end the program";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, 255);
    }
    EXPECT_EQ(rowText(h.console.page(), 1, 1, 2), "^C");
    EXPECT_EQ(h.console.cursorX(), 1);
    EXPECT_EQ(h.console.cursorY(), 2);
    EXPECT_EQ(h.platform.keysLeft(), 0u) << "waiting keys are discarded";
  }
  {
    Harness h;
    h.console.writeText("hello");
    h.platform.pushBreakAt(0);
    h.console.putCell(1, 2, 7, 'x');  // direct writes do not look at it
    // An effect's pause does: Ctrl-Break ends every effect where it stands.
    EXPECT_THROW(h.console.pause(10), ProgramEnd);
    // The putCell left the text cursor at column 6, so ^C follows "hello" directly.
    EXPECT_EQ(rowText(h.console.page(), 1, 1, 7), "hello^C");
  }
  {
    Harness h;  // a wait for a key ends too, with no key ever read
    // Due at 30 rather than 0, so the break arrives while the loop is already waiting.
    h.platform.pushBreakAt(30);
    try {
      while (!h.console.keyWaiting()) h.console.pause(10);
      FAIL() << "Ctrl-Break must end the wait";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, 255);
    }
  }
}

TEST(HeadlessPlatform, PollingForAKeyThatNeverComesFailsInsteadOfHanging) {
  Harness h;
  EXPECT_THROW(
      {
        while (!h.console.keyWaiting()) {
        }
      },
      KeysExhausted);
  // The loop has no pause, so polling alone must bring the platform to the key due at 700 without
  // giving up first.
  Harness later;
  later.platform.pushKeysAt(700, "k");
  while (!later.console.keyWaiting()) {
  }
  EXPECT_EQ(later.console.readKey(), 'k');
}

}  // namespace
}  // namespace vorn
