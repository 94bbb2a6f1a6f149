#include "screen/console.h"

namespace vorn {

Console::Console(Platform& platform) : platform_(platform) {
  currentAttr = platform_.startAttribute() & 0x7F;
  display_.page.fill(Cell{' ', currentAttr});
  monoPage_.fill(Cell{' ', 7});
}

void Console::moveCursor(int x, int y) {
  if (!onPage(x, y)) return;  // a move off the page is dropped whole
  display_.cursorX = x;
  display_.cursorY = y;
}

void Console::scrollUp() {
  auto& b = display_.page.bytes;
  std::copy(b.begin() + kColumns * 2, b.end(), b.begin());
  for (int x = 1; x <= kColumns; ++x) display_.page.setCell(x, kRows, Cell{' ', currentAttr});
  ++display_.scrolls;
}

void Console::lineDown() {
  if (display_.cursorY < kRows)
    ++display_.cursorY;
  else
    scrollUp();
}

void Console::store(std::uint8_t c) {
  switch (c) {
    case 7:
      platform_.beep();
      return;
    case 8:
      if (display_.cursorX > 1) --display_.cursorX;
      return;
    case 10:
      lineDown();
      return;
    case 13:
      display_.cursorX = 1;
      return;
    default:
      display_.page.setCell(display_.cursorX, display_.cursorY, Cell{c, currentAttr});
      if (display_.cursorX < kColumns) {
        ++display_.cursorX;
      } else {
        display_.cursorX = 1;
        lineDown();
      }
  }
}

void Console::checkBreak() {
  if (platform_.breakPending()) ctrlBreak();
}

void Console::ctrlBreak() {
  platform_.discardKeys();
  store('^');
  store('C');
  store(13);
  store(10);
  throw ProgramEnd{255, {}};
}

void Console::writeChar(std::uint8_t c) {
  store(c);
  checkBreak();
}

void Console::writeText(std::string_view s) {
  for (char c : s) store(static_cast<std::uint8_t>(c));
  checkBreak();
}

void Console::newLine() {
  store(13);
  store(10);
  checkBreak();
}

void Console::clearScreen() {
  display_.page.fill(Cell{' ', currentAttr});
  display_.cursorX = 1;
  display_.cursorY = 1;
}

void Console::clearToLineEnd() {
  for (int x = display_.cursorX; x <= kColumns; ++x)
    display_.page.setCell(x, display_.cursorY, Cell{' ', currentAttr});
}

std::uint8_t Console::readKey() {
  platform_.present(display_);
  int k = platform_.readKey();
  if (k == kBreakKey || platform_.breakPending()) ctrlBreak();
  return static_cast<std::uint8_t>(k);
}

bool Console::keyWaiting() {
  platform_.present(display_);
  // A Ctrl-Break ends a wait for a key as it ends a read: the viewing
  // mode's last wait never reads the key it waits for.
  if (platform_.breakPending()) ctrlBreak();
  return platform_.keyWaiting();
}

void Console::putCell(int x, int y, std::uint8_t attr, std::uint8_t ch) {
  if (!onPage(x, y)) return;
  display_.page.ch(x, y) = ch;
  display_.page.attr(x, y) = attr;
}

void Console::shadeCell(int x, int y) {
  if (!onPage(x, y)) return;
  display_.page.attr(x, y) = 8;
}

void Console::putStringAt(int x, int y, std::string_view s, std::uint8_t attr) {
  // The first character lands one cell right of (x, y), and the text runs on
  // from the end of one row to the start of the next.
  long base = (static_cast<long>(y) - 1) * kColumns + (static_cast<long>(x) - 1);
  auto inRange = [](long i) { return i >= 0 && i < kCellCount; };
  for (std::size_t i = 1; i <= s.size(); ++i) {
    long idx = base + static_cast<long>(i);
    if (inRange(idx)) display_.page.bytes[static_cast<std::size_t>(idx) * 2] = static_cast<std::uint8_t>(s[i - 1]);
  }
  for (std::size_t i = 1; i <= s.size(); ++i) {
    long idx = base + static_cast<long>(i);
    if (inRange(idx)) display_.page.bytes[static_cast<std::size_t>(idx) * 2 + 1] = attr;
  }
}

void Console::savePage(ScreenImage& image) {
  switch (platform_.videoKind()) {
    case VideoKind::Colour:
      image = display_.page;
      break;
    case VideoKind::Monochrome:
      image = monoPage_;
      break;
    case VideoKind::Other:
      break;
  }
}

void Console::restorePage(const ScreenImage& image) {
  switch (platform_.videoKind()) {
    case VideoKind::Colour:
      display_.page = image;
      break;
    case VideoKind::Monochrome:
      monoPage_ = image;
      break;
    case VideoKind::Other:
      break;
  }
}

void Console::setCursorShape(std::uint8_t start, std::uint8_t end) {
  display_.shapeStart = start;
  display_.shapeEnd = end;
}

void Console::pause(int ms) {
  platform_.present(display_);
  platform_.pause(ms);
  // Ctrl-Break ends every effect where it stands, as it ends a key wait.
  checkBreak();
}

}  // namespace vorn
