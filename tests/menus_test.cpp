/*
 * Runs the menu bar and the pull-downs on scripted keys and checks the item picked, the bar's
 * position and the cells drawn. The two halves talk through MenuState: a sideways key in a
 * pull-down returns 0, moves menuBarCurrent and raises menuMoved, and the next run of the bar
 * draws itself, lowers the flag and returns without reading a key. A script must hold all the keys
 * a run will read, because a read past its end fails the test. The harness keeps the screen as it
 * stood at each read, so a test can look at states that are gone by the time the call returns.
 */
#include <gtest/gtest.h>

#include "support/harness.h"
#include "menus/menus.h"

namespace vorn {
namespace {

using namespace vorn::testing;

// Items are numbered from 1, so the five texts go into slots 1 to 5 and slot 0 is not touched.
// Each text carries its own padding, which the bar paints as part of the item.
struct MenuFixture {
  explicit MenuFixture(std::string_view keys) : h(keys) {
    const char* items[5] = {" Apply as...   ", " About VORN    ", " Ansi Artwork  ",
                            " Info          ", " Quit       "};
    for (int i = 0; i < 5; ++i) menu.menuBarItems[static_cast<std::size_t>(i + 1)] = items[i];
  }
  Harness h;
  MenuState menu;
  WindowSlots windows;
};

TEST(MenuBar, KeyTable) {
  struct Case {
    std::string keys;
    int count, start, result;
  };
  // Left and Right wrap at the given count: with two items, Left from 1 gives 2 and Right from 2
  // gives 1.
  const std::vector<Case> cases = {
      {"\r", 5, 3, 3},
      {kLeft + "\r", 5, 1, 5},
      {kRight + "\r", 5, 5, 1},
      {kRight + kRight + "\r", 5, 2, 4},
      {kLeft + "\r", 2, 1, 2},
      {kRight + "\r", 2, 2, 1},
      {kLeft + kRight + "\r", 1, 1, 1},
      {"\x1b" "aKM9\r", 5, 2, 2},           // plain bytes do nothing on the bar
      {kUp + "K\r", 5, 2, 1},               // after an extended key, K is Left
      {kUp + "M" + "M\r", 5, 2, 3},         // M is Right there; the next M is dropped
      {kUp + "\r", 5, 4, 4},
      {kDown + kHome + "x\x1b\r", 5, 3, 3}, // other bytes are dropped in the inner loop
  };
  for (const Case& k : cases) {
    MenuFixture f(k.keys);
    f.menu.menuBarCount = k.count;
    f.menu.menuBarCurrent = k.start;
    EXPECT_EQ(runMenuBar(f.h.console, f.menu, 2), k.result) << ::testing::PrintToString(k.keys);
    EXPECT_EQ(f.menu.menuBarCurrent, k.result);
    // An empty script proves that the dropped bytes were really read and did not stay behind for
    // the next menu.
    EXPECT_EQ(f.h.platform.keysLeft(), 0u);
  }
}

TEST(MenuBar, DrawsItemsAtTheirColumns) {
  MenuFixture f("\r");
  f.menu.menuBarCurrent = 2;
  runMenuBar(f.h.console, f.menu, 2);
  const ScreenImage& p = f.h.console.page();
  // Five items stand 16 columns apart from column 3, so the second starts at 19 and the fifth at 3
  // + 4 * 16 = 67.
  EXPECT_EQ(rowText(p, 2, 3, 15), " Apply as...   ");
  EXPECT_EQ(rowText(p, 2, 19, 15), " About VORN    ");
  EXPECT_EQ(rowText(p, 2, 67, 12), " Quit       ");
  // Attribute 47 marks the current item over its whole padded width, here columns 19 to 33; the
  // others are drawn in 14.
  EXPECT_EQ(p.attr(3, 2), 14);
  EXPECT_EQ(p.attr(19, 2), 47);
  EXPECT_EQ(p.attr(33, 2), 47);
  EXPECT_EQ(p.attr(35, 2), 14);
  EXPECT_EQ(p.cell(18, 2), (Cell{' ', 7})) << "gaps between items are never written";
  EXPECT_EQ(p.cell(79, 2), (Cell{' ', 7}));
  EXPECT_EQ(f.h.console.currentAttr, 14);

  MenuFixture two("\r");
  two.menu.menuBarItems[1] = " Yes, Save this Application !     ";
  two.menu.menuBarItems[2] = " No, dont save this bullshit !    ";
  two.menu.menuBarCount = 2;
  two.menu.menuBarCurrent = 1;
  runMenuBar(two.h.console, two.menu, 2);
  // With two items the step is 40 columns instead of 16, which puts the second at 3 + 40 = 43.
  EXPECT_EQ(rowText(two.h.console.page(), 2, 43, 5), " No, ");
  EXPECT_EQ(two.h.console.page().attr(3, 2), 47);
}

TEST(MenuBar, RaisedMenuMovedReturnsWithoutAKey) {
  MenuFixture f("");
  f.menu.menuBarCurrent = 4;
  f.menu.menuMoved = true;
  runMenuBar(f.h.console, f.menu, 2);  // the empty script would fail on a read
  EXPECT_FALSE(f.menu.menuMoved);
  // The bar is still drawn before the early return: item 4 starts at 3 + 3 * 16 = 51 and is
  // highlighted.
  EXPECT_EQ(f.h.console.page().attr(51, 2), 47);
}

TEST(PullDown, KeyTable) {
  struct Case {
    std::string keys;
    int initial, result, barAfter;
    bool moved;
  };
  // Up and Down wrap within the four entries. Esc and the sideways keys both return 0, so only
  // menuMoved tells a caller whether to close the menu or go on to the neighbour.
  const std::vector<Case> cases = {
      {"\r", 2, 2, 1, false},
      {kUp + "\r", 1, 4, 1, false},
      {kDown + "\r", 4, 1, 1, false},
      {kDown + kDown + "\r", 1, 3, 1, false},
      {kHome + "\r", 3, 1, 1, false},
      {kPgUp + "\r", 3, 1, 1, false},
      {kEnd + "\r", 1, 4, 1, false},
      {kPgDn + "\r", 1, 4, 1, false},
      {kDown + "\x1b", 1, 0, 1, false},
      {kLeft, 2, 0, 5, true},
      {kRight, 2, 0, 2, true},
      {"ab19\t\b" + kDown + "\r", 1, 2, 1, false},  // no hot keys
      {ext(59) + "\r", 1, 1, 1, false},              // F1 does nothing
      {ext(13), 3, 3, 1, false},                      // scan code 13 ends as Enter
      {ext(27), 3, 0, 1, false},                      // scan code 27 ends as Esc
  };
  for (const Case& k : cases) {
    MenuFixture f(k.keys);
    f.menu.menuBarCurrent = 1;
    f.menu.setPullDown({"What is VORN ?", "The Memberlist", "The Board Roster", "Contact Adress"});
    // This has to be a copy, since the pull-down draws on the same page that it is later compared
    // with.
    const ScreenImage before = f.h.console.page();
    EXPECT_EQ(runPullDown(f.h.console, f.windows, f.menu, 19, 4, k.initial), k.result)
        << ::testing::PrintToString(k.keys);
    EXPECT_EQ(f.menu.menuBarCurrent, k.barAfter);
    EXPECT_EQ(f.menu.menuMoved, k.moved);
    EXPECT_EQ(f.h.console.page(), before) << "the page is restored exactly";
    EXPECT_FALSE(f.windows.holds(kPullDownSlot));
  }
}

TEST(PullDown, SidewaysWrapsOverFiveItems) {
  MenuFixture left(kLeft);
  left.menu.menuBarCurrent = 1;
  left.menu.menuBarCount = 2;  // the wrap ignores the bar's count
  left.menu.setPullDown({"Apply as Artist", "Apply as Site", "Apply as Courier"});
  EXPECT_EQ(runPullDown(left.h.console, left.windows, left.menu, 1, 4, 1), 0);
  // Left from item 1 gives 5 although menuBarCount is 2.
  EXPECT_EQ(left.menu.menuBarCurrent, 5);
  MenuFixture right(kRight);
  right.menu.menuBarCurrent = 5;
  right.menu.setPullDown({"Yes", "Nah"});
  EXPECT_EQ(runPullDown(right.h.console, right.windows, right.menu, 67, 4, 1), 0);
  EXPECT_EQ(right.menu.menuBarCurrent, 1);
}

TEST(PullDown, BarsShareOneWidth) {
  MenuFixture f(kDown + "\r");
  f.menu.setPullDown({"Credits", "Code Info"});
  runPullDown(f.h.console, f.windows, f.menu, 51, 4, 1);
  ASSERT_EQ(f.h.platform.shownAtReads.size(), 3u);
  const ScreenImage& first = f.h.platform.shownAtReads[0].page;
  const ScreenImage& second = f.h.platform.shownAtReads[2].page;  // reads: 0, scan code, Enter
  // Window 51-65 x 4-7; bars from column 53 to 63 (widest 9 + 2 cells).
  EXPECT_EQ(rowText(first, 5, 52, 13), "  Credits    ");
  EXPECT_EQ(first.attr(52, 5), 14);
  for (int x = 53; x <= 63; ++x) EXPECT_EQ(first.attr(x, 5), 47) << x;
  EXPECT_EQ(first.attr(64, 5), 14);
  EXPECT_EQ(first.attr(53, 6), 14);
  for (int x = 53; x <= 63; ++x) {
    EXPECT_EQ(second.attr(x, 5), 14) << x;
    EXPECT_EQ(second.attr(x, 6), 47) << x;
  }
  EXPECT_EQ(rowText(second, 6, 53, 11), " Code Info ");
  EXPECT_EQ(second.cell(51, 4), (Cell{218, 15}));
  EXPECT_EQ(second.cell(65, 7), (Cell{217, 15}));
}

}  // namespace
}  // namespace vorn
