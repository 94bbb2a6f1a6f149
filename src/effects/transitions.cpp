#include "effects/transitions.h"

#include <algorithm>
#include <bitset>

namespace vorn {

namespace {

// Copies `count` rows of the source, starting at its row firstRow, onto the
// page from row pageRow on; never past page row 25 or the source's end.
void copyRows(ScreenImage& page, const ScreenImage& src, int firstRow, int pageRow, int count) {
  for (int k = 0; k < count; ++k) {
    int to = pageRow + k, from = firstRow + k;
    if (to < 1 || to > kRows || from < 1 || from > kRows) continue;
    std::copy_n(src.bytes.begin() + cellOffset(1, from), kColumns * 2,
                page.bytes.begin() + cellOffset(1, to));
  }
}

void dissolveTo(Console& c, const ScreenImage& image) {
  std::bitset<kCellCount> visited;
  int remaining = kCellCount;
  while (remaining > 2) {
    int cell = c.randomBelow(kCellCount);
    if (cell < 0 || cell >= kCellCount || visited[static_cast<std::size_t>(cell)]) continue;
    visited[static_cast<std::size_t>(cell)] = true;
    --remaining;
    c.page().setCellAt(cell, image.cellAt(cell));
    c.pause(1);
  }
  c.page() = image;
}

}  // namespace

void curtainRise(Console& c, const ScreenImage& picture, int firstRow, int top) {
  for (int t = 24; t >= top; --t) {
    copyRows(c.page(), picture, firstRow, t + 1, 25 - t);
    c.pause(10);
  }
}

void curtainSink(Console& c, const ScreenImage& picture, int firstRow, int top, bool clearVacated) {
  for (int t = top; t <= 24; ++t) {
    copyRows(c.page(), picture, firstRow, t + 2, 24 - t);
    if (clearVacated) {
      c.moveCursor(1, t + 1);
      c.clearToLineEnd();
    }
    c.pause(10);
  }
}

void waitTapEnter(Console& c) {
  int key = -1;
  do {
    for (std::uint8_t colour : tapEnterColours) {
      if (c.keyWaiting()) continue;
      c.moveCursor(35, 25);
      c.currentAttr = colour;
      c.writeText(" Tap ENTER ");
      c.pause(100);
    }
    key = c.keyWaiting() ? c.readKey() : -1;
  } while (key != 13);
}

void dissolveShow(Console& c, const ScreenImage& image) {
  const ScreenImage shown = image;  // taken at entry, whatever the caller does
  const ScreenImage behind = c.page();
  dissolveTo(c, shown);
  waitTapEnter(c);
  dissolveTo(c, behind);
}

void clearMenuRow(Console& c) {
  c.moveCursor(2, 2);
  for (int i = 0; i < 78; ++i) c.writeChar(' ');
}

}  // namespace vorn
