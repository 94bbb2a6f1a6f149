/*
 * Checks, cell by cell, how WindowSlots draws a framed window on the console page and takes it
 * away again. Each case builds its own Harness and WindowSlots, opens windows with a slot number,
 * two inclusive corners and a shadow flag, then reads the page back. The closing tests compare
 * whole page copies, because a slot brings back the entire page as it was before its window
 * opened, not just the covered rectangle.
 */
#include <gtest/gtest.h>

#include "support/harness.h"
#include "screen/windows.h"

namespace vorn {
namespace {

using testing::Harness;

// One edge row of a window as (character, attribute) pairs.
std::vector<Cell> edge(const ScreenImage& p, int x1, int x2, int y) {
  // Both ends are included, so columns 67 to 75 give nine cells, and an expected list must have x2
  // - x1 + 1 entries.
  std::vector<Cell> v;
  for (int x = x1; x <= x2; ++x) v.push_back(p.cell(x, y));
  return v;
}

constexpr Cell W(std::uint8_t ch) { return Cell{ch, 15}; }
constexpr Cell LG(std::uint8_t ch) { return Cell{ch, 10}; }
constexpr Cell G(std::uint8_t ch) { return Cell{ch, 2}; }

TEST(Windows, QuitPullDownGeometry) {
  Harness h;
  Console& c = h.console;
  // A non-blank fill lets the later checks tell a shadowed cell, which keeps '#', from an
  // untouched or cleared one.
  c.page().fill(Cell{'#', 7});
  WindowSlots w;
  w.openWindow(c, 99, 67, 4, 75, 7, true);
  const ScreenImage& p = c.page();
  // With x2 - x1 = 8 there is a middle column, 67 + 4 = 71, and only that cell takes attribute 2.
  EXPECT_EQ(edge(p, 67, 75, 4), (std::vector<Cell>{W(218), W(196), LG(196), LG(196), G(196),
                                                   LG(196), LG(196), W(196), W(191)}));
  EXPECT_EQ(edge(p, 67, 75, 7), (std::vector<Cell>{W(192), W(196), LG(196), LG(196), G(196),
                                                   LG(196), LG(196), W(196), W(217)}));
  for (int y : {5, 6}) {
    EXPECT_EQ(p.cell(67, y), LG(179));
    EXPECT_EQ(p.cell(75, y), LG(179));
    for (int x = 68; x <= 74; ++x) EXPECT_EQ(p.cell(x, y), (Cell{' ', 14}));
  }
  // The shadow darkens what lies under it and keeps the characters.
  for (int x = 69; x <= 77; ++x) EXPECT_EQ(p.cell(x, 8), (Cell{'#', 8})) << x;
  for (int y = 5; y <= 7; ++y) {
    EXPECT_EQ(p.cell(76, y), (Cell{'#', 8}));
    EXPECT_EQ(p.cell(77, y), (Cell{'#', 8}));
  }
  // These three cells bound the shadow: it is shifted two columns right and one row down, so it
  // starts at column 69 and row 5 and ends at column 77.
  EXPECT_EQ(p.cell(68, 8), (Cell{'#', 7}));
  EXPECT_EQ(p.cell(76, 4), (Cell{'#', 7}));
  EXPECT_EQ(p.cell(78, 5), (Cell{'#', 7}));
}

TEST(Windows, NarrowEdgesFollowTheWriteOrder) {
  struct Case {
    int width;  // x2 - x1
    std::vector<Cell> top;
  };
  const std::vector<Case> cases = {
      {7, {W(218), W(196), LG(196), LG(196), LG(196), LG(196), W(196), W(191)}},
      {4, {W(218), LG(196), LG(196), LG(196), W(191)}},
      {3, {LG(196), LG(196), LG(196), LG(196)}},
  };
  for (const Case& k : cases) {
    Harness h;
    WindowSlots w;
    w.openWindow(h.console, 0, 10, 10, 10 + k.width, 15, false);
    EXPECT_EQ(edge(h.console.page(), 10, 10 + k.width, 10), k.top) << "width " << k.width;
  }
  {
    Harness h;  // height 2: the single side cell is light green
    WindowSlots w;
    w.openWindow(h.console, 0, 10, 10, 20, 12, false);
    EXPECT_EQ(h.console.page().cell(10, 11), LG(179));
    EXPECT_EQ(h.console.page().cell(20, 11), LG(179));
  }
  {
    Harness h;  // height 1: step 4 overwrites all four corners
    WindowSlots w;
    w.openWindow(h.console, 0, 10, 10, 20, 11, false);
    for (auto [x, y] : {std::pair{10, 10}, {20, 10}, {10, 11}, {20, 11}})
      EXPECT_EQ(h.console.page().cell(x, y), LG(179));
  }
}

TEST(Windows, CloseRestoresTheWholePageAndFreesTheSlot) {
  Harness h;
  Console& c = h.console;
  // The cast wraps at 256, so neighbouring cells differ and a restore shifted by one cell would
  // fail the comparison.
  for (int i = 0; i < kCellCount; ++i) c.page().setCellAt(i, Cell{static_cast<std::uint8_t>(i), 3});
  const ScreenImage before = c.page();
  WindowSlots w;
  c.moveCursor(5, 6);
  c.currentAttr = 33;
  w.openWindow(c, 3, 1, 4, 80, 25, false);
  for (int x = 1; x <= 80; ++x)
    for (int y = 1; y <= 3; ++y) ASSERT_EQ(c.page().cell(x, y), before.cell(x, y));
  c.putCell(1, 1, 4, 'X');  // outside the window: undone too
  EXPECT_TRUE(w.holds(3));
  w.closeWindow(c, 3);
  EXPECT_EQ(c.page(), before);
  // Closing also empties the slot, which makes the repeated close below a no-op.
  EXPECT_FALSE(w.holds(3));
  EXPECT_EQ(c.cursorX(), 5);
  EXPECT_EQ(c.currentAttr, 33);
  w.closeWindow(c, 3);  // an empty slot: nothing happens
  w.closeWindow(c, 0);
  w.closeWindow(c, 100);
  EXPECT_EQ(c.page(), before);
}

TEST(Windows, SlotZeroSavesNothing) {
  Harness h;
  Console& c = h.console;
  WindowSlots w;
  w.openWindow(c, 5, 10, 10, 30, 15, false);
  const ScreenImage withFirst = c.page();
  w.openWindow(c, 0, 40, 5, 60, 9, true);
  EXPECT_FALSE(w.holds(0));
  // Slot 5 was filled before either window was drawn, so closing it wipes out the slot 0 window as
  // well.
  w.closeWindow(c, 5);
  // Slot 5's older image holds neither window.
  EXPECT_EQ(c.page().cell(40, 5).ch, ' ');
  EXPECT_EQ(c.page().cell(10, 10).ch, ' ');
  EXPECT_NE(c.page(), withFirst);
}

TEST(Windows, OtherVideoKindDrawsButCannotRestore) {
  Harness h;
  h.platform.kind = VideoKind::Other;
  WindowSlots w;
  w.openWindow(h.console, 3, 15, 7, 65, 13, true);
  // This must be a copy taken before the close, or the comparison would check the page against
  // itself.
  const ScreenImage drawn = h.console.page();
  w.closeWindow(h.console, 3);
  EXPECT_EQ(h.console.page(), drawn);
}

TEST(Windows, GeometryOffThePageStaysOnThePage) {
  Harness h;
  WindowSlots w;
  w.openWindow(h.console, 0, 70, 20, 120, 40, true);  // must not write past the page
  EXPECT_EQ(h.console.page().cell(70, 20), W(218));
  // Column 80, row 25 is the page's last cell and lies inside the oversized rectangle, so it shows
  // the fill and no border.
  EXPECT_EQ(h.console.page().cell(80, 25), (Cell{' ', 14}));
}

}  // namespace
}  // namespace vorn
