#include "platform/render.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/render_cp437.h"

namespace vorn {

const std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

ColourMode colourModeFromEnvironment() {
  const char* c = std::getenv("COLORTERM");
  if (c != nullptr) {
    std::string_view v(c);
    if (v == "truecolor" || v == "24bit") return ColourMode::TrueColour;
  }
  return ColourMode::Ansi16;
}

bool hasAlternateScreen(const char* term) {
  if (term == nullptr) return true;
  const std::string_view t(term);
  for (std::string_view n : {"linux", "vt100", "vt102", "vt220", "cons25", "ansi"}) {
    if (t == n || (t.size() > n.size() && t.substr(0, n.size()) == n && t[n.size()] == '-')) return false;
  }
  return true;
}

namespace {

// ANSI's colour order for the PC's: PC 1 blue is ANSI 4, PC 4 red is ANSI 1.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string num(int n) { return std::to_string(n); }

std::string cursorForward(int n) {
  if (n <= 0) return {};
  if (n == 1) return "\x1b[C";
  return "\x1b[" + num(n) + "C";
}

std::string cursorPosition(int row, int col) {
  if (col == 1) return row == 1 ? std::string("\x1b[H") : "\x1b[" + num(row) + "H";
  return "\x1b[" + num(row) + ";" + num(col) + "H";
}

std::string vertical(int from, int to) {
  if (to > from) {
    const int k = to - from;
    if (k <= 3) return std::string(static_cast<std::size_t>(k), '\n');
    return "\x1b[" + num(k) + "B";
  }
  if (to < from) {
    const int k = from - to;
    return k == 1 ? std::string("\x1b[A") : "\x1b[" + num(k) + "A";
  }
  return {};
}

std::string horizontal(int from, int to) {
  if (to > from) return cursorForward(to - from);
  if (to < from) {
    const int k = from - to;
    if (k <= 3) return std::string(static_cast<std::size_t>(k), '\b');
    return "\x1b[" + num(k) + "D";
  }
  return {};
}

std::string rgb(std::uint32_t c) {
  return num(static_cast<int>(c >> 16)) + ";" + num(static_cast<int>((c >> 8) & 0xFF)) + ";" +
         num(static_cast<int>(c & 0xFF));
}

}  // namespace

Renderer::Renderer(RenderOptions options) : opt_(options) { resume(); }

void Renderer::setTerminalSize(int columns, int rows) {
  if (columns == cols_ && rows == rows_) return;
  cols_ = std::max(1, columns);
  rows_ = std::max(1, rows);
  if (alt_) {
    clearFull_ = true;
    noticeShown_ = false;
  }
}

void Renderer::forget() {
  penKnown_ = false;
  cursorVisible_ = -1;
  shape_ = -1;
  if (alt_) clearFull_ = true;
}

void Renderer::resume() {
  inline_ = Surface{};
  inline_.row = 1;  // the cursor stands at the start of a free line: row 1 to be
  inline_.col = 1;
  full_ = Surface{};
  alt_ = false;
  clearFull_ = false;
  noticeShown_ = false;
  penKnown_ = false;
  cursorVisible_ = -1;
}

Renderer::Pen Renderer::penFor(std::uint8_t attr, bool inlinePhase) const {
  Pen p;
  p.fg = static_cast<std::int8_t>(attr & 0x0F);
  p.bg = static_cast<std::int8_t>((attr >> 4) & 0x07);
  p.blink = (attr & 0x80) != 0;
  if (inlinePhase) {
    // On the user's own screen light grey on black is the user's own text,
    // and black behind anything is the user's own background.
    if ((attr & 0x7F) == 7) p.fg = -1;
    if (p.bg == 0) p.bg = -1;
  }
  return p;
}

Renderer::Shown Renderer::wanted(const Display& d, int x, int y) const {
  Shown s;
  const Cell c = d.page.cell(x, y);
  s.glyph = (c.ch == 0 || c.ch == 255) ? std::uint8_t{' '} : c.ch;
  s.pen = penFor(c.attr, !alt_);
  s.known = true;
  return s;
}

std::string Renderer::penCodes(Pen p, bool fromReset) const {
  std::string codes;
  auto add = [&codes](const std::string& c) {
    if (!codes.empty()) codes += ';';
    codes += c;
  };
  auto fg = [this](int c) {
    if (opt_.colour == ColourMode::TrueColour) return "38;2;" + rgb(kVgaPalette[static_cast<std::size_t>(c)]);
    return c < 8 ? num(30 + kAnsiOf[c]) : num(90 + kAnsiOf[c - 8]);
  };
  auto bg = [this](int c) {
    if (opt_.colour == ColourMode::TrueColour) return "48;2;" + rgb(kVgaPalette[static_cast<std::size_t>(c)]);
    return num(40 + kAnsiOf[c & 7]);
  };
  if (fromReset) {
    add("0");
    if (p.fg >= 0) add(fg(p.fg));
    if (p.bg >= 0) add(bg(p.bg));
    if (p.blink) add("5");
    return codes;
  }
  if (p.fg != pen_.fg) add(p.fg < 0 ? std::string("39") : fg(p.fg));
  if (p.bg != pen_.bg) add(p.bg < 0 ? std::string("49") : bg(p.bg));
  if (p.blink != pen_.blink) add(p.blink ? "5" : "25");
  return codes;
}

void Renderer::setPen(std::string& out, Pen p) {
  if (penKnown_ && p == pen_) return;
  std::string best = "\x1b[" + penCodes(p, true) + "m";
  if (penKnown_) {
    std::string step = "\x1b[" + penCodes(p, false) + "m";
    if (step.size() < best.size()) best = step;
  }
  out += best;
  pen_ = p;
  penKnown_ = true;
}

int Renderer::drawColumns() const { return alt_ ? kColumns : std::min(kColumns, cols_); }

void Renderer::materialise(std::string& out, int row) {
  Surface& s = inline_;
  if (row <= s.lines) return;
  // New lines take the default background, whatever colour was last used.
  setPen(out, Pen{});
  auto blankRow = [&s](int y) {
    for (int x = 1; x <= kColumns; ++x) at(s, x, y) = Shown{' ', Pen{}, true};
  };
  if (s.lines == 0) {
    // Nothing written yet: the cursor is still at the start of row 1.
    out += "\x1b[K";
    s.lines = 1;
    s.col = 1;
    blankRow(1);
  }
  while (s.lines < row) {
    out += vertical(s.row, s.lines);
    out += "\r\n\x1b[K";
    ++s.lines;
    s.row = s.lines;
    s.col = 1;
    blankRow(s.lines);
  }
}

void Renderer::moveTo(std::string& out, int row, int col) {
  if (!alt_) materialise(out, row);
  Surface& s = alt_ ? full_ : inline_;
  if (s.row == row && s.col == col) return;
  std::string best;
  bool have = false;
  auto consider = [&](std::string c) {
    if (!have || c.size() < best.size()) {
      best = std::move(c);
      have = true;
    }
  };
  if (alt_) consider(cursorPosition(row, col));
  if (s.row != 0) {
    const std::string v = vertical(s.row, row);
    if (s.col != 0) consider(v + horizontal(s.col, col));
    consider(v + "\r" + cursorForward(col - 1));
  }
  out += best;
  s.row = row;
  s.col = col;
}

void Renderer::drawCells(std::string& out, const Display& d) {
  Surface& s = alt_ ? full_ : inline_;
  const Shown blank{' ', Pen{}, true};
  int lastRow = kRows;
  if (!alt_) {
    // Inline, rows below the lines written so far are made only once they
    // show something.
    lastRow = s.lines;
    for (int y = kRows; y > s.lines; --y) {
      bool used = false;
      for (int x = 1; x <= kColumns && !used; ++x) used = !(wanted(d, x, y) == blank);
      if (used) {
        lastRow = y;
        break;
      }
    }
  }
  const int cols = drawColumns();
  for (int y = 1; y <= lastRow; ++y) {
    for (int x = 1; x <= cols; ++x) {
      const Shown w = wanted(d, x, y);
      const bool exists = alt_ || y <= s.lines;
      const Shown& now = exists ? at(s, x, y) : blank;
      if (now == w) continue;
      // A short run of unchanged cells in the pen in use is cheaper to
      // write again than to step over.
      if (s.row == y && s.col != 0 && x > s.col && penKnown_) {
        std::string again;
        bool fits = true;
        for (int g = s.col; g < x && fits; ++g) {
          const Shown& c = at(s, g, y);
          fits = c.known && c.pen == pen_;
          if (fits) again += cp437::glyph(c.glyph);
        }
        if (fits && again.size() < cursorForward(x - s.col).size()) {
          out += again;
          s.col = x;
        }
      }
      moveTo(out, y, x);
      setPen(out, w.pen);
      out += cp437::glyph(w.glyph);
      at(s, x, y) = w;
      s.col = (x >= cols_) ? 0 : x + 1;  // 0: pending wrap at the last column
    }
  }
}

void Renderer::scrollInline(std::string& out, std::uint64_t n) {
  Surface& s = inline_;
  const int k = static_cast<int>(std::min<std::uint64_t>(n, kRows));
  moveTo(out, kRows, 1);
  setPen(out, Pen{});
  for (int i = 0; i < k; ++i) out += "\r\n\x1b[K";
  std::move(s.cells.begin() + k * kColumns, s.cells.end(), s.cells.begin());
  std::fill(s.cells.end() - k * kColumns, s.cells.end(), Shown{' ', Pen{}, true});
  s.row = kRows;
  s.col = 1;
}

void Renderer::hideCursor(std::string& out) {
  if (cursorVisible_ == 0) return;
  out += "\x1b[?25l";
  cursorVisible_ = 0;
}

void Renderer::showCursor(std::string& out, const Display& d) {
  moveTo(out, d.cursorY, std::min(d.cursorX, drawColumns()));
  if (opt_.cursorShapes) {
    // Blinking like the PC's: a block when it covers the cell from its top
    // lines, an underline otherwise.
    const int want = d.shapeStart <= 3 ? 1 : 3;
    if (shape_ != want) {
      out += "\x1b[" + num(want) + " q";
      shape_ = want;
    }
  }
  if (cursorVisible_ != 1) {
    out += "\x1b[?25h";
    cursorVisible_ = 1;
  }
}

void Renderer::drawNotice(std::string& out) {
  setPen(out, Pen{});
  out += "\x1b[2J";
  const std::string lines[2] = {"VORNAPP needs a terminal of 80x25.",
                                "This one is " + num(cols_) + "x" + num(rows_) + "."};
  const int top = std::max(1, (rows_ - 2) / 2 + 1);
  for (int i = 0; i < 2; ++i) {
    const std::string& t = lines[i];
    const int len = std::min<int>(static_cast<int>(t.size()), cols_);
    const int col = std::max(1, (cols_ - len) / 2 + 1);
    if (top + i > rows_) break;
    out += cursorPosition(top + i, col);
    out.append(t, 0, static_cast<std::size_t>(len));
  }
  full_ = Surface{};
  noticeShown_ = true;
}

std::string Renderer::render(const Display& d) {
  std::string out;
  started_ = true;
  const bool wasInline = !alt_;
  if (d.fullScreen && !alt_) {
    if (opt_.alternateScreen) {
      out += "\x1b[?1049h";  // keeps the cursor, then the alternate screen
    } else {
      // The one screen is about to be cleared: should the program die
      // full-screen, this is what draws the inline lines back.
      Renderer after(*this);
      after.alt_ = true;
      after.shape_ = -1;  // reset as the full-screen phase leaves it
      fallbackRestore_ = after.giveBack(Display{}, false);
    }
    alt_ = true;
    penKnown_ = false;
    full_ = Surface{};
    clearFull_ = true;
    noticeShown_ = false;
  } else if (!d.fullScreen && alt_) {
    leaveFullScreen(out);
  } else if (wasInline && d.scrolls > scrolls_) {
    scrollInline(out, d.scrolls - scrolls_);
  }
  scrolls_ = d.scrolls;

  if (alt_) {
    if (cols_ < kColumns || rows_ < kRows) {
      if (!noticeShown_) drawNotice(out);
      hideCursor(out);
      return out;
    }
    if (noticeShown_ || clearFull_) {
      setPen(out, Pen{});
      out += "\x1b[2J";
      full_ = Surface{};
      noticeShown_ = false;
      clearFull_ = false;
    }
  }
  if (d.cursorHidden()) hideCursor(out);
  drawCells(out, d);
  if (!d.cursorHidden()) showCursor(out, d);
  return out;
}

void Renderer::leaveFullScreen(std::string& out) {
  alt_ = false;
  penKnown_ = false;
  if (opt_.alternateScreen) {
    out += "\x1b[?1049l";  // the normal screen and its cursor come back
    return;
  }
  redrawInline(out);
}

void Renderer::redrawInline(std::string& out) {
  setPen(out, Pen{});
  out += "\x1b[2J\x1b[H";
  Surface& s = inline_;
  // The top line shows the first inline line, or, on a terminal too short
  // for them all, the first of those that fit.
  const int first = std::max(1, s.lines - rows_ + 1);
  s.row = first;
  s.col = 1;
  const Shown blank{' ', Pen{}, true};
  const int cols = drawColumns();
  for (int y = first; y <= s.lines; ++y) {
    for (int x = 1; x <= cols; ++x) {
      const Shown& c = at(s, x, y);
      if (c == blank) continue;  // the clear left it so
      moveTo(out, y, x);
      setPen(out, c.pen);
      out += cp437::glyph(c.glyph);
      s.col = (x >= cols_) ? 0 : x + 1;
    }
  }
}

std::string Renderer::giveBack(const Display& d, bool breakShown) {
  std::string out;
  if (alt_) {
    leaveFullScreen(out);
    setPen(out, Pen{});
    Surface& s = inline_;
    if (s.lines > 0) {
      // Below everything written inline.
      out += vertical(s.row, s.lines);
      out += "\r\n";
      s.row = ++s.lines;
      s.col = 1;
    }
    if (breakShown) out += "^C\r\n";
  } else if (started_) {
    const int x = std::min(d.cursorX, drawColumns());
    moveTo(out, d.cursorY, x);
    if (d.cursorX != 1) {
      setPen(out, Pen{});
      out += "\r\n";
    }
  }
  if (!penKnown_ || !(pen_ == Pen{})) out += "\x1b[0m";
  penKnown_ = false;
  out += "\x1b[?25h";
  cursorVisible_ = -1;
  if (shape_ != -1) out += "\x1b[0 q";
  shape_ = -1;
  return out;
}

std::string Renderer::leave(const Display& d, bool breakShown) { return giveBack(d, breakShown); }

std::string Renderer::suspend(const Display& d) { return giveBack(d, false); }

std::string Renderer::emergencyRestore(std::size_t maxBytes) const {
  std::string out;
  if (alt_ && !opt_.alternateScreen) {
    // The prepared sequence shows the cursor already.
    const std::string shape = shape_ != -1 ? "\x1b[0 q" : "";
    if (fallbackRestore_.size() + shape.size() <= maxBytes) return fallbackRestore_ + shape;
    return "\x1b[0m\x1b[2J\x1b[H\x1b[?25h" + shape;
  }
  if (alt_) out += "\x1b[?1049l";
  out += "\x1b[0m\x1b[?25h";
  if (shape_ != -1) out += "\x1b[0 q";
  out += "\r\n";
  return out;
}

}  // namespace vorn
