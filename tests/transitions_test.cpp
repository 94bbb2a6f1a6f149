/*
 * Runs the full-screen effects on a headless platform and checks the finished page as well as the
 * snapshot kept at each pause. A Harness joins the platform to a Console; an effect draws on the
 * console's page, and its pauses become indexed frames with a length, a start time and the display
 * as it stood. Keys can be queued for a later time on the clock that these pauses move on, so
 * pause lengths decide when a prompt sees its Enter.
 */
#include <gtest/gtest.h>

#include "effects/transitions.h"
#include "support/harness.h"

namespace vorn {
namespace {

using namespace vorn::testing;

// A source whose row r is filled with the letter 'a' + r - 1 in attribute r.
ScreenImage lettered() {
  // Runs from 'a' with attribute 1 on row 1 to 'y' with attribute 25 on row 25, so a row that
  // lands in the wrong place shows.
  ScreenImage s;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) s.setCell(x, y, Cell{static_cast<std::uint8_t>('a' + y - 1), static_cast<std::uint8_t>(y)});
  return s;
}
// Column 40 stands for the whole row, since lettered() and the fills used here repeat one letter
// across it.
char rowLetter(const ScreenImage& p, int y) { return static_cast<char>(p.ch(40, y)); }

TEST(Curtains, RiseFramesAndRowsAboveTheTop) {
  Harness h;
  Console& c = h.console;
  c.page().fill(Cell{'.', 7});
  const ScreenImage before = c.page();
  curtainRise(c, lettered(), 4, 3);
  const auto& frames = h.platform.pauses;
  // The curtain climbs one row per frame from row 25 to row 4, just below the top of 3: 25 - 3 =
  // 22 frames.
  ASSERT_EQ(frames.size(), 22u);
  for (const auto& f : frames) EXPECT_EQ(f.ms, 10);
  // First frame: the source's first row (row 4: 'd') on page row 25 only.
  EXPECT_EQ(rowLetter(frames[0].shown->page, 25), 'd');
  EXPECT_EQ(rowLetter(frames[0].shown->page, 24), '.');
  // Frame k shows source rows 4.. on page rows 25-k .. 25.
  EXPECT_EQ(rowLetter(frames[9].shown->page, 16), 'd');
  // Index 9 is the tenth frame, so source rows 4 to 13 are up and row 13 ('m') is at the bottom.
  EXPECT_EQ(rowLetter(frames[9].shown->page, 25), 'm');
  EXPECT_EQ(rowLetter(frames[9].shown->page, 15), '.');
  for (int y = 4; y <= 25; ++y) EXPECT_EQ(rowLetter(c.page(), y), 'a' + y - 1) << y;
  for (const auto& f : frames)
    for (int y = 1; y <= 3; ++y)
      for (int x = 1; x <= 80; ++x) ASSERT_EQ(f.shown->page.cell(x, y), before.cell(x, y));
}

TEST(Curtains, SinkWithoutClearingSmearsTheFirstRow) {
  Harness h;
  Console& c = h.console;
  const ScreenImage src = lettered();
  c.page() = src;
  curtainSink(c, src, 1, 3, false);
  ASSERT_EQ(h.platform.pauses.size(), 22u);
  // First frame: source one row below rest (source row 1 on page row 5).
  EXPECT_EQ(rowLetter(h.platform.pauses[0].shown->page, 5), 'a');
  EXPECT_EQ(rowLetter(h.platform.pauses[0].shown->page, 4), 'd') << "row top+1 never written";
  // The source moves down a row per frame and nothing wipes the row it leaves, so its first row
  // leaves an 'a' on each of rows 5 to 25.
  for (int y = 5; y <= 25; ++y) EXPECT_EQ(rowLetter(c.page(), y), 'a') << y;
  EXPECT_EQ(rowLetter(c.page(), 4), 'd');
  for (int y = 1; y <= 3; ++y) EXPECT_EQ(rowLetter(c.page(), y), 'a' + y - 1);
}

TEST(Curtains, SinkWithClearingBlanksInCurrentAttr) {
  Harness h;
  Console& c = h.console;
  const ScreenImage src = lettered();
  c.page() = src;
  c.currentAttr = 14;
  curtainSink(c, src, 1, 3, true);
  // Clearing also reaches row 4, which keeps its 'd' when the sink does not clear.
  for (int y = 4; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(c.page().cell(x, y), (Cell{' ', 14})) << x << "," << y;
  for (int y = 1; y <= 3; ++y) EXPECT_EQ(rowLetter(c.page(), y), 'a' + y - 1);
}

TEST(Curtains, TopSevenTakesEighteenFramesAndSparesRowsOneToSeven) {
  Harness h;
  Console& c = h.console;
  c.page().fill(Cell{'.', 7});
  const ScreenImage src = lettered();
  curtainRise(c, src, 4, 7);
  EXPECT_EQ(h.platform.pauses.size(), 18u);
  // Source row 4 rests on page row 8, so page row y holds source row y - 4: 'd' on row 8, 'u' on
  // row 25.
  for (int y = 8; y <= 25; ++y) EXPECT_EQ(rowLetter(c.page(), y), 'a' + y - 5) << y;
  curtainSink(c, src, 4, 7, false);
  // The pause list grows across calls: 18 from the rise plus 18 from the sink.
  EXPECT_EQ(h.platform.pauses.size(), 36u);
  for (const auto& f : h.platform.pauses)
    for (int y = 1; y <= 7; ++y) ASSERT_EQ(rowLetter(f.shown->page, y), '.');
  for (int y = 9; y <= 25; ++y) EXPECT_EQ(rowLetter(c.page(), y), 'd');
}

TEST(TapEnter, EnterWaitingReturnsWithoutDrawing) {
  Harness h("\r");
  const ScreenImage before = h.console.page();
  h.console.currentAttr = 33;
  waitTapEnter(h.console);
  EXPECT_EQ(h.console.page(), before);
  EXPECT_TRUE(h.platform.pauses.empty());
  EXPECT_EQ(h.console.currentAttr, 33);
}

TEST(TapEnter, ALetterIsReadWithoutDrawingThenItBlinks) {
  Harness h("x");
  h.platform.pushKeysAt(500, "\r");
  // Enter is due at 500, so pauses of 100 ms start at 0, 100, 200, 300 and 400 before it is found.
  waitTapEnter(h.console);
  // The letter's pass drew nothing; the next pass drew from dark grey on.
  ASSERT_EQ(h.platform.pauses.size(), 5u);
  EXPECT_EQ(h.platform.pauses[0].at, 0u);
  EXPECT_EQ(h.platform.pauses[0].shown->page.attr(35, 25), 8);
  EXPECT_EQ(h.platform.pauses[4].shown->page.attr(35, 25), 10);
  EXPECT_EQ(rowText(h.console.page(), 25, 35, 11), " Tap ENTER ");
  EXPECT_EQ(h.console.cursorX(), 46);
  EXPECT_EQ(h.console.currentAttr, 10);
}

TEST(TapEnter, NoKeyCyclesTheTwentyColoursInTwoSeconds) {
  Harness h;
  h.platform.pushKeysAt(2500, "\r");
  waitTapEnter(h.console);
  const auto& p = h.platform.pauses;
  // 2500 ms of waiting is 25 pauses of 100 ms: one full round of 20 colours and five of the next.
  ASSERT_EQ(p.size(), 25u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(p[i].ms, 100);
    EXPECT_EQ(p[i].shown->page.attr(40, 25), tapEnterColours[i]) << i;
  }
  EXPECT_EQ(p[20].at, 2000u);
  EXPECT_EQ(p[20].shown->page.attr(40, 25), 8) << "the next pass starts with dark grey";
}

TEST(TapEnter, ExtendedKeysAreThrownAwayOneBytePerPass) {
  Harness h(ext(72) + "\r");
  waitTapEnter(h.console);
  EXPECT_TRUE(h.platform.pauses.empty());
  EXPECT_EQ(h.platform.keysLeft(), 0u);
}

TEST(Dissolve, GivesBackThePageAndPausesOncePerCell) {
  Harness h;
  Console& c = h.console;
  for (int i = 0; i < kCellCount; ++i) c.page().setCellAt(i, Cell{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i % 128)});
  const ScreenImage before = c.page();
  const ScreenImage picture = lettered();
  // Enter must come after the 1998 pauses of 1 ms that bring the picture in, or the prompt would
  // never blink. Index 1998 is then the prompt's first pause.
  h.platform.pushKeysAt(10000, "\r");
  dissolveShow(c, picture);
  EXPECT_EQ(c.page(), before);
  EXPECT_EQ(h.platform.pauseCount(1), 2 * 1998);
  // The picture was whole on the page while the prompt blinked.
  const auto& prompt = h.platform.pauses[1998];
  EXPECT_EQ(prompt.ms, 100);
  for (int y = 1; y <= 24; ++y) ASSERT_EQ(prompt.shown->page.ch(1, y), 'a' + y - 1);
  EXPECT_EQ(rowText(prompt.shown->page, 25, 35, 11), " Tap ENTER ");
  // Each pause of the dissolve in shows one more cell of the picture.
  auto differing = [&](const ScreenImage& p) {
    int n = 0;
    for (int i = 0; i < kCellCount; ++i) n += p.cellAt(i) != before.cellAt(i);
    return n;
  };
  // The counts work because the background differs from the picture at the cells drawn; a cell
  // equal in both would go uncounted.
  EXPECT_EQ(differing(h.platform.pauses[0].shown->page), 1);
  EXPECT_EQ(differing(h.platform.pauses[999].shown->page), 1000);
}

TEST(Dissolve, RepeatedDrawsCostNoPause) {
  Harness h;
  std::vector<int> order;
  // With the full run below, cell 7 is drawn six times per pass. Pausing on the five repeats would
  // add 10 to the total over both passes.
  for (int i = 0; i < 5; ++i) order.push_back(7);  // the same cell again and again
  for (int i = 0; i < kCellCount; ++i) order.push_back(i);
  std::vector<int> script = order;
  // One copy of the draws serves the dissolve in, the other the dissolve out.
  script.insert(script.end(), order.begin(), order.end());
  h.platform.scriptRandom(script);
  h.platform.pushKeysAt(10000, "\r");
  dissolveShow(h.console, lettered());
  EXPECT_EQ(h.platform.pauseCount(1), 2 * 1998);
}

TEST(ClearMenuRow, BlanksColumnsTwoTo79) {
  Harness h;
  h.console.page().fill(Cell{'#', 2});
  h.console.currentAttr = 14;
  clearMenuRow(h.console);
  EXPECT_EQ(h.console.page().cell(1, 2), (Cell{'#', 2}));
  EXPECT_EQ(h.console.page().cell(80, 2), (Cell{'#', 2}));
  for (int x = 2; x <= 79; ++x) EXPECT_EQ(h.console.page().cell(x, 2), (Cell{' ', 14}));
  EXPECT_EQ(h.console.cursorX(), 80);
  EXPECT_EQ(h.console.cursorY(), 2);
}

}  // namespace
}  // namespace vorn
