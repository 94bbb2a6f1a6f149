#include "menus/menus.h"

#include <algorithm>

namespace vorn {

void MenuState::setPullDown(std::initializer_list<const char*> items) {
  pullDownCount = 0;
  for (const char* item : items) {
    if (pullDownCount == 7) break;
    pullDownItems[static_cast<std::size_t>(++pullDownCount)] = std::string(item).substr(0, 80);
  }
}

int runMenuBar(Console& c, MenuState& m, int row) {
  const int itemWidth = 80 / std::max(1, m.menuBarCount);
  for (;;) {
    for (int i = 1; i <= m.menuBarCount; ++i) {
      c.moveCursor(itemWidth * (i - 1) + 3, row);
      c.currentAttr = i == m.menuBarCurrent ? kMenuHighlightAttr : kMenuItemAttr;
      c.writeText(m.menuBarItems[static_cast<std::size_t>(i)]);
    }
    if (m.menuMoved) {
      m.menuMoved = false;
      return m.menuBarCurrent;
    }
    std::uint8_t key;
    do key = c.readKey();
    while (key != 0 && key != 13);
    if (key == 0) {
      // After an extended key the bar stays in this loop: the scan codes
      // (and the letters K and M, which share their values) move it.
      do key = c.readKey();
      while (key != 13 && key != scan::kLeft && key != scan::kRight);
    }
    if (key == scan::kLeft)
      m.menuBarCurrent = m.menuBarCurrent <= 1 ? m.menuBarCount : m.menuBarCurrent - 1;
    else if (key == scan::kRight)
      m.menuBarCurrent = m.menuBarCurrent >= m.menuBarCount ? 1 : m.menuBarCurrent + 1;
    else
      return m.menuBarCurrent;
  }
}

namespace {

void drawPullDownItem(Console& c, const MenuState& m, int x, int y, int item, int widest,
                      std::uint8_t attr) {
  if (item < 1 || item > m.pullDownCount) return;
  const std::string& text = m.pullDownItems[static_cast<std::size_t>(item)];
  // A space, the text, then spaces up to column x + widest + 3.
  std::string bar = " " + text;
  bar.resize(static_cast<std::size_t>(widest) + 2, ' ');
  c.putStringAt(x + 1, y + item, bar, attr);
}

}  // namespace

int runPullDown(Console& c, WindowSlots& w, MenuState& m, int x, int y, int initial) {
  int widest = 0;
  for (int i = 1; i <= m.pullDownCount; ++i)
    widest = std::max(widest, static_cast<int>(m.pullDownItems[static_cast<std::size_t>(i)].size()));
  w.openWindow(c, kPullDownSlot, x, y, x + widest + 5, y + m.pullDownCount + 1, true);
  for (int i = 1; i <= m.pullDownCount; ++i)
    c.putStringAt(x + 2, y + i, m.pullDownItems[static_cast<std::size_t>(i)], kMenuItemAttr);

  int previous = initial, current = initial;
  std::uint8_t key;
  for (;;) {
    drawPullDownItem(c, m, x, y, previous, widest, kMenuItemAttr);
    drawPullDownItem(c, m, x, y, current, widest, kMenuHighlightAttr);
    previous = current;
    do key = c.readKey();
    while (key != 0 && key != 13 && key != 27);
    if (key == 0) key = c.readKey();
    switch (key) {
      case scan::kUp: current = current <= 1 ? m.pullDownCount : current - 1; break;
      case scan::kDown: current = current >= m.pullDownCount ? 1 : current + 1; break;
      case scan::kHome:
      case scan::kPgUp: current = 1; break;
      case scan::kEnd:
      case scan::kPgDn: current = m.pullDownCount; break;
      case scan::kLeft:
        m.menuBarCurrent = m.menuBarCurrent <= 1 ? 5 : m.menuBarCurrent - 1;
        m.menuMoved = true;
        current = 0;
        break;
      case scan::kRight:
        m.menuBarCurrent = m.menuBarCurrent >= 5 ? 1 : m.menuBarCurrent + 1;
        m.menuMoved = true;
        current = 0;
        break;
      default: break;
    }
    if (key == 13 || key == 27 || m.menuMoved) break;
  }
  int result = key == 27 ? 0 : current;
  w.closeWindow(c, kPullDownSlot);
  return result;
}

}  // namespace vorn
