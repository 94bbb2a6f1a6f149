#include <gtest/gtest.h>

#include "effects/typewriter.h"
#include "page/cp437.h"
#include "support/harness.h"

namespace vorn {
namespace {

using testing::Harness;
using testing::rowText;

std::vector<std::uint8_t> attrs(const ScreenImage& p, int x, int y, int n) {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(p.attr(x + i, y));
  return v;
}

TEST(Typewriter, FadeHeadAfterEachStep) {
  Harness h;
  Console& c = h.console;
  c.moveCursor(10, 3);
  writeFaded(c, "abcde");
  const auto& pauses = h.platform.pauses;
  ASSERT_EQ(pauses.size(), 5u);
  // What each pause showed: blue tail, then light blue, light cyan, white.
  const std::vector<std::vector<std::uint8_t>> expected = {
      {1, 9, 11, 15, 7}, {1, 1, 9, 11, 15}, {1, 1, 1, 9, 11}, {1, 1, 1, 1, 9}, {1, 1, 1, 1, 1}};
  // The cursor stands after the last character drawn: 10 + 4 = 14 in step 1, then 15 once the end
  // of the text is reached.
  const std::vector<int> cursorDuring = {14, 15, 15, 15, 15};
  for (std::size_t s = 0; s < 5; ++s) {
    ASSERT_TRUE(pauses[s].shown);
    EXPECT_EQ(pauses[s].ms, 50);
    EXPECT_EQ(attrs(pauses[s].shown->page, 10, 3, 5), expected[s]) << "step " << s + 1;
    EXPECT_EQ(pauses[s].shown->cursorX, cursorDuring[s]) << "step " << s + 1;
  }
  EXPECT_EQ(rowText(c.page(), 3, 10, 5), "abcde");
  EXPECT_EQ(c.cursorX(), 15);
  EXPECT_EQ(c.currentAttr, 1);
}

TEST(Typewriter, ShortAndEmptyTexts) {
  {
    Harness h;
    // An empty text must leave the colour alone, whereas a single character already leaves it at
    // 1.
    h.console.currentAttr = 12;
    writeFaded(h.console, "");
    EXPECT_TRUE(h.platform.pauses.empty());
    EXPECT_EQ(h.console.currentAttr, 12);
  }
  {
    Harness h;
    writeFaded(h.console, "x");
    EXPECT_EQ(h.platform.pauses.size(), 1u);
    EXPECT_EQ(h.console.page().cell(1, 1), (Cell{'x', 1}));
    EXPECT_EQ(h.console.cursorX(), 2);
    EXPECT_EQ(h.console.currentAttr, 1);
  }
  {
    Harness h;
    writeFaded(h.console, "xy");
    ASSERT_EQ(h.platform.pauses.size(), 2u);
    EXPECT_EQ(attrs(h.platform.pauses[0].shown->page, 1, 1, 2), (std::vector<std::uint8_t>{1, 9}));
    EXPECT_EQ(attrs(h.console.page(), 1, 1, 2), (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(h.console.cursorX(), 3);
  }
}

TEST(Typewriter, RunningPastColumn80) {
  Harness h;
  Console& c = h.console;
  c.moveCursor(75, 10);
  writeFaded(c, "ABCDEFG");
  EXPECT_EQ(rowText(c.page(), 10, 75, 6), "ABCDEF");
  // Step 3 writes F in column 80 and the cursor wraps to row 11. Step 4 then draws D to G from
  // there instead of going back, so row 10 keeps the unfinished head 9, 11, 15 and D to F appear
  // twice.
  EXPECT_EQ(attrs(c.page(), 75, 10, 6), (std::vector<std::uint8_t>{1, 1, 1, 9, 11, 15}));
  EXPECT_EQ(rowText(c.page(), 11, 1, 4), "DEFG");
  EXPECT_EQ(attrs(c.page(), 1, 11, 4), (std::vector<std::uint8_t>{1, 1, 1, 1}));
  EXPECT_EQ(c.cursorX(), 5);
  EXPECT_EQ(c.cursorY(), 11);
}

TEST(Typewriter, CentredColumns) {
  struct Case {
    int length;
    int firstColumn;  // 0: written from where the cursor was
  };
  // The column is 40 - length / 2 in whole numbers: 28 gives 26, 27 gives 27, 79 gives 1. Length
  // 80 gives 0, which is off the page, so the text starts at the old cursor position (5, 20).
  for (Case k : {Case{28, 26}, {27, 27}, {0, 40}, {1, 40}, {78, 1}, {79, 1}, {80, 0}, {120, 0}}) {
    Harness h;
    h.console.moveCursor(5, 20);
    writeCentredFaded(h.console, 9, std::string(static_cast<std::size_t>(k.length), 'q'));
    if (k.length == 0) {
      EXPECT_EQ(h.console.cursorX(), 40);
      continue;
    }
    if (k.firstColumn == 0) {
      EXPECT_EQ(h.console.page().ch(5, 20), 'q') << k.length;
      EXPECT_EQ(h.console.page().ch(1, 9), ' ') << k.length;
    } else {
      EXPECT_EQ(h.console.page().ch(k.firstColumn, 9), 'q') << k.length;
      if (k.firstColumn > 1) {
        EXPECT_EQ(h.console.page().ch(k.firstColumn - 1, 9), ' ') << k.length;
      }
    }
  }
  Harness h;
  h.console.currentAttr = 14;
  writeCentred(h.console, 2, "Artist Application");
  EXPECT_EQ(rowText(h.console.page(), 2, 31, 18), "Artist Application");
  EXPECT_EQ(h.console.page().attr(31, 2), 14);
  EXPECT_EQ(h.console.currentAttr, 14);
  EXPECT_TRUE(h.platform.pauses.empty());
}

TEST(Typewriter, UpperCasedTouchesOnlyAtoZ) {
  // The characters next to the letter ranges (` and { around a to z, @ and [ around A to Z) and
  // bytes above 127 must come through unchanged.
  EXPECT_EQ(upperCased("view2 {x}\x84\x81\xe1"), "VIEW2 {X}\x84\x81\xe1");
  EXPECT_EQ(upperCased("`az@[Z"), "`AZ@[Z");
}

}  // namespace
}  // namespace vorn
