#include "platform/render.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "page/cp437.h"
#include "page/safe_glyphs.h"

namespace vorn {

const std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

// ANSI's colour order for the PC's: PC 1 blue is ANSI 4, PC 4 red is ANSI 1.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The nearest colour of the xterm 256-colour cube (16-231) and grey ramp
// (232-255) to each VGA colour; the first 16 follow the user's theme.
constexpr int kXterm256Of[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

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

std::string counted(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + num(n) + final;
}

// controls: line feeds and backspaces may stand for short moves.
std::string vertical(int from, int to, bool controls) {
  if (to > from) {
    const int k = to - from;
    if (controls && k <= 3) return std::string(static_cast<std::size_t>(k), '\n');
    return counted(k, 'B');
  }
  if (to < from) return counted(from - to, 'A');
  return {};
}

std::string horizontal(int from, int to, bool controls) {
  if (to > from) return cursorForward(to - from);
  if (to < from) {
    const int k = from - to;
    if (controls && k <= 3) return std::string(static_cast<std::size_t>(k), '\b');
    return counted(k, 'D');
  }
  return {};
}

std::string rgb(std::uint32_t c) {
  return num(static_cast<int>(c >> 16)) + ";" + num(static_cast<int>((c >> 8) & 0xFF)) + ";" +
         num(static_cast<int>(c & 0xFF));
}

bool blankGlyph(std::uint8_t g) { return g == ' ' || g == 0 || g == 255; }

constexpr std::array<char, 256> kRawBytes = [] {
  std::array<char, 256> a{};
  for (int i = 0; i < 256; ++i) a[static_cast<std::size_t>(i)] = static_cast<char>(i);
  return a;
}();

}  // namespace

int Renderer::xtermIndexOf(int vgaColour) { return kXterm256Of[vgaColour & 15]; }

int Renderer::ansiIndexOf(int pcColour) { return kAnsiOf[pcColour & 7]; }

Renderer::Renderer(RenderOptions options) : opt_(options) {
  if (opt_.ansiBbs) {
    opt_.alternateScreen = false;
    opt_.cursorShapes = false;
    opt_.scrollRegions = false;
    opt_.colour = ColourMode::Ansi16;
  }
  resume();
}

void Renderer::setTerminalSize(int columns, int rows) {
  if (columns == cols_ && rows == rows_) return;
  cols_ = std::max(1, columns);
  rows_ = std::max(1, rows);
  if (absolute()) {
    clearFull_ = true;
    noticeShown_ = false;
  }
}

void Renderer::forget() {
  penKnown_ = false;
  cursorVisible_ = -1;
  shape_ = -1;
  if (absolute()) clearFull_ = true;
  wrapKnown_ = false;  // automatic margins switched off again with the next frame
}

void Renderer::resume() {
  inline_ = Surface{};
  inline_.row = 1;  // the cursor stands at the start of a free line: row 1 to be
  inline_.col = 1;
  full_ = Surface{};
  alt_ = false;
  clearFull_ = opt_.ansiBbs;  // a caller's screen is cleared and drawn from its top
  noticeShown_ = false;
  penKnown_ = false;
  cursorVisible_ = -1;
  shape_ = -1;
}

int Renderer::columnOffset() const {
  return alt_ && !opt_.ansiBbs && cols_ > kColumns && rows_ >= kRows ? (cols_ - kColumns) / 2 : 0;
}

int Renderer::rowOffset() const {
  return alt_ && !opt_.ansiBbs && rows_ > kRows && cols_ >= kColumns ? (rows_ - kRows) / 2 : 0;
}

Renderer::Pen Renderer::defaultPen() const {
  // A BBS client's default colours are the PC's light grey on black.
  return opt_.ansiBbs ? Pen{7, 0, false} : Pen{};
}

Renderer::Pen Renderer::penFor(std::uint8_t attr, bool inlinePhase) const {
  Pen p;
  p.fg = static_cast<std::int8_t>(attr & 0x0F);
  p.bg = static_cast<std::int8_t>((attr >> 4) & 0x07);
  p.blink = (attr & 0x80) != 0;
  if (inlinePhase && !opt_.ansiBbs) {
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
  std::uint8_t g = c.ch;
  if (opt_.ansiBbs || opt_.glyphs == GlyphEncoding::Cp437) g = safeGlyph(g);
  if (opt_.glyphs == GlyphEncoding::Utf8 && (g == 0 || g == 255)) g = ' ';
  s.glyph = g;
  s.pen = penFor(c.attr, !alt_);
  s.known = true;
  return s;
}

Renderer::Cells Renderer::wantedCells(const Display& d) const {
  Cells c;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) c[static_cast<std::size_t>((y - 1) * kColumns + (x - 1))] = wanted(d, x, y);
  return c;
}

std::string_view Renderer::glyphBytes(std::uint8_t g) const {
  if (opt_.glyphs == GlyphEncoding::Cp437) return std::string_view(&kRawBytes[g], 1);
  return cp437::glyph(g);
}

bool Renderer::looksSame(const Shown& a, const Shown& b) {
  if (!a.known || !b.known || a.glyph != b.glyph || a.pen.blink != b.pen.blink) return false;
  if (!blankGlyph(a.glyph) && a.pen.fg != b.pen.fg) return false;
  if (a.glyph != 219 && a.pen.bg != b.pen.bg) return false;
  return true;
}

std::uint64_t Renderer::rowKey(const Cells& c, int y, bool& valid) {
  std::uint64_t h = 1469598103934665603ULL;
  valid = true;
  for (int x = 1; x <= kColumns; ++x) {
    const Shown& s = at(c, x, y);
    if (!s.known) valid = false;
    const int fg = blankGlyph(s.glyph) ? 99 : s.pen.fg;
    const int bg = s.glyph == 219 ? 99 : s.pen.bg;
    for (int v : {int{s.glyph}, fg, bg, int{s.pen.blink}}) {
      h ^= static_cast<std::uint64_t>(v + 1);
      h *= 1099511628211ULL;
    }
  }
  return h;
}

std::string Renderer::bbsPenCodes(Pen p, bool fromReset) const {
  // Only SGR 0, 1 (bright foreground), 5 (blink), 30-37 and 40-47: losing
  // brightness or blink takes a reset.
  std::string codes;
  auto add = [&codes](const std::string& c) {
    if (!codes.empty()) codes += ';';
    codes += c;
  };
  if (!fromReset && ((pen_.fg >= 8 && p.fg < 8) || (pen_.blink && !p.blink))) fromReset = true;
  const Pen from = fromReset ? defaultPen() : pen_;
  // A UTF-8 terminal's default colours are the user's: the VGA ones are
  // named. A brightened default is named too, as not every peer takes the
  // default for light grey.
  const bool name = fromReset && opt_.glyphs == GlyphEncoding::Utf8;
  const bool bright = p.fg >= 8 && (fromReset || from.fg < 8);
  if (fromReset) add("0");
  if (bright) add("1");
  if ((p.fg & 7) != (from.fg & 7) || name || (bright && (p.fg & 7) == 7)) add(num(30 + kAnsiOf[p.fg & 7]));
  if (p.bg != from.bg || name) add(num(40 + kAnsiOf[p.bg & 7]));
  if (p.blink && !from.blink) add("5");
  return codes;
}

std::string Renderer::penCodes(Pen p, bool fromReset) const {
  if (opt_.ansiBbs) return bbsPenCodes(p, fromReset);
  std::string codes;
  auto add = [&codes](const std::string& c) {
    if (!codes.empty()) codes += ';';
    codes += c;
  };
  auto fg = [this](int c) {
    if (opt_.colour == ColourMode::TrueColour) return "38;2;" + rgb(kVgaPalette[static_cast<std::size_t>(c)]);
    if (opt_.colour == ColourMode::Ansi256) return "38;5;" + num(kXterm256Of[c]);
    return c < 8 ? num(30 + kAnsiOf[c]) : num(90 + kAnsiOf[c - 8]);
  };
  auto bg = [this](int c) {
    if (opt_.colour == ColourMode::TrueColour) return "48;2;" + rgb(kVgaPalette[static_cast<std::size_t>(c)]);
    if (opt_.colour == ColourMode::Ansi256) return "48;5;" + num(kXterm256Of[c & 7]);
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

Renderer::Pen Renderer::drawPen(const Shown& w) const {
  // The colour a cell does not show is taken as the pen has it.
  Pen p = w.pen;
  if (!penKnown_) return p;
  if (blankGlyph(w.glyph)) p.fg = pen_.fg;
  if (w.glyph == 219) p.bg = pen_.bg;
  return p;
}

int Renderer::drawColumns() const { return alt_ ? kColumns : std::min(kColumns, cols_); }

int Renderer::nextColumn(int x) const {
  // 0: pending wrap at the terminal's last column (or, without automatic
  // margins, the cursor kept on it).
  return x + columnOffset() >= cols_ ? 0 : x + 1;
}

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
    out += vertical(s.row, s.lines, true);
    out += "\r\n\x1b[K";
    ++s.lines;
    s.row = s.lines;
    s.col = 1;
    blankRow(s.lines);
  }
}

void Renderer::noteWritten(int row, int col) {
  if (absolute() || row < 1 || row > kRows) return;
  int& r = inline_.reach[static_cast<std::size_t>(row)];
  r = std::max(r, col);
}

void Renderer::moveTo(std::string& out, int row, int col) {
  if (absolute()) {
    place(out, row, col);
    return;
  }
  materialise(out, row);
  // Inline, the cursor is not stepped over cells that were never written:
  // blanks are written up to the column instead.
  Surface& s = inline_;
  const int reached = s.reach[static_cast<std::size_t>(row)];
  if (col <= reached + 1) {
    place(out, row, col);
    return;
  }
  place(out, row, reached + 1);
  // A blank shows no foreground: any pen on the default background will do.
  if (!penKnown_ || pen_.bg != Pen{}.bg || pen_.blink) setPen(out, Pen{});
  for (int g = reached + 1; g < col; ++g) {
    out += ' ';
    at(s, g, row) = Shown{' ', pen_, true};
  }
  s.reach[static_cast<std::size_t>(row)] = col - 1;
  s.row = row;
  s.col = nextColumn(col - 1);
  if (s.col != col) place(out, row, col);
}

void Renderer::place(std::string& out, int row, int col) {
  Surface& s = surface();
  if (s.row == row && s.col == col) return;
  const bool controls = !opt_.ansiBbs;
  std::string best;
  bool have = false;
  auto consider = [&](std::string c) {
    if (!have || c.size() < best.size()) {
      best = std::move(c);
      have = true;
    }
  };
  if (absolute()) consider(cursorPosition(row + rowOffset(), col + columnOffset()));
  if (s.row != 0) {
    const std::string v = vertical(s.row, row, controls);
    if (s.col != 0) consider(v + horizontal(s.col, col, controls));
    if (controls && columnOffset() == 0) consider(v + "\r" + cursorForward(col - 1));
  }
  out += best;
  s.row = row;
  s.col = col;
}

void Renderer::drawCells(std::string& out, const Cells& want) {
  Surface& s = surface();
  const Shown blank{' ', defaultPen(), true};
  int lastRow = kRows;
  if (!absolute()) {
    // Inline, rows below the lines written so far are made only once they
    // show something.
    lastRow = s.lines;
    for (int y = kRows; y > s.lines; --y) {
      bool used = false;
      for (int x = 1; x <= kColumns && !used; ++x) used = !looksSame(at(want, x, y), blank);
      if (used) {
        lastRow = y;
        break;
      }
    }
  }
  const int cols = drawColumns();
  // Erasing to the line's end fills the terminal's row to its right edge.
  const bool rightEdge = columnOffset() + cols >= cols_;
  for (int y = 1; y <= lastRow; ++y) {
    const bool exists = absolute() || y <= s.lines;
    for (int x = 1; x <= cols; ++x) {
      const Shown& w = at(want, x, y);
      if (exists && looksSame(at(s, x, y), w)) continue;
      if (!exists && looksSame(blank, w)) continue;
      if (w.glyph == ' ' && !w.pen.blink &&
          ((rightEdge && erasesInPen()) || w.pen.bg == defaultPen().bg)) {
        // The rest of the row blank in one background: erased, when that
        // beats writing the spaces.
        int last = 0;
        bool allBlank = true;
        for (int g = x; g <= cols && allBlank; ++g) {
          const Shown& c = at(want, g, y);
          allBlank = c.glyph == ' ' && !c.pen.blink && c.pen.bg == w.pen.bg;
          if (allBlank && !(exists ? looksSame(at(s, g, y), c) : looksSame(blank, c))) last = g;
        }
        if (allBlank && last - x + 1 > 3) {
          moveTo(out, y, x);
          setPen(out, drawPen(w));
          out += "\x1b[K";
          for (int g = x; g <= kColumns; ++g) at(s, g, y) = Shown{' ', pen_, true};
          break;
        }
      }
      // A short run of unchanged cells in the pen in use is cheaper to
      // write again than to step over.
      if (s.row == y && s.col != 0 && x > s.col && penKnown_) {
        std::string again;
        bool fits = true;
        for (int g = s.col; g < x && fits; ++g) {
          const Shown& c = at(s, g, y);
          fits = looksSame(c, Shown{c.glyph, pen_, true});
          if (fits) again += glyphBytes(c.glyph);
        }
        if (fits && again.size() < cursorForward(x - s.col).size()) {
          out += again;
          for (int g = s.col; g < x; ++g) at(s, g, y).pen = pen_;
          noteWritten(y, x - 1);
          s.col = x;
        }
      }
      moveTo(out, y, x);
      const Pen p = drawPen(w);
      setPen(out, p);
      out += glyphBytes(w.glyph);
      at(s, x, y) = Shown{w.glyph, p, true};
      noteWritten(y, x);
      s.col = nextColumn(x);
    }
  }
}

void Renderer::applyMove(std::string& out, const LineMove& m, const Cells& want) {
  Surface& s = full_;
  const int n = m.k > 0 ? m.k : -m.k;
  // Lines brought in are blank in the pen's background: the one the first
  // of them wants, where the terminal erases so, else the default one.
  if (erasesInPen()) {
    const Shown& first = at(want, 1, m.k > 0 ? m.bottom - n + 1 : m.top);
    setPen(out, Pen{penKnown_ ? pen_.fg : first.pen.fg, first.pen.bg, false});
  } else {
    setPen(out, defaultPen());
  }
  const int off = rowOffset();
  const int top = m.top + off;
  const int bottom = m.bottom + off;
  const int left = 1 + columnOffset();
  // Deleting and inserting lines over the screen's full height: what falls
  // off the bottom is put back by the opposite operation below the rows.
  std::string pair;
  const bool below = bottom < rows_;
  if (m.k > 0) {
    pair = cursorPosition(top, left) + counted(n, 'M');
    if (below) pair += cursorPosition(bottom - n + 1, left) + counted(n, 'L');
  } else {
    if (below) pair = cursorPosition(bottom - n + 1, left) + counted(n, 'M');
    pair += cursorPosition(top, left) + counted(n, 'L');
  }
  // The cursor stays on the line of the last operation.
  int cursorRow = m.k > 0 && below ? m.bottom - n + 1 : m.top;
  std::string best = pair;
  if (opt_.scrollRegions && (top > 1 || below)) {
    // The same inside a scroll region, given back at once (which homes the
    // cursor).
    std::string region = "\x1b[" + num(top) + ";" + num(bottom) + "r" + cursorPosition(top, left) +
                         counted(n, m.k > 0 ? 'M' : 'L') + "\x1b[r";
    if (region.size() < best.size()) {
      best = region;
      cursorRow = off == 0 ? 1 : 0;
      regionUsed_ = true;
    }
  }
  out += best;
  // The model follows.
  std::array<Shown, kColumns> blankRow;
  blankRow.fill(Shown{' ', pen_, true});
  Cells before = s.cells;
  for (int y = m.top; y <= m.bottom; ++y) {
    const int from = y + m.k;
    for (int x = 1; x <= kColumns; ++x)
      at(s, x, y) = (from >= m.top && from <= m.bottom) ? at(before, x, from) : blankRow[static_cast<std::size_t>(x - 1)];
  }
  s.row = 0;
  s.col = 0;
  if (columnOffset() == 0 && cursorRow != 0) {
    // Its column made sure of.
    if (cursorRow != 1 || best.back() != 'r') out += '\r';
    s.row = cursorRow;
    s.col = 1;
  }
}

void Renderer::moveLines(std::string& out, const Cells& want) {
  // Rows of the wanted page that the terminal shows elsewhere are moved
  // there by inserting and deleting lines, when that writes fewer bytes
  // than drawing them again. Rows are matched by their keys.
  for (int round = 0; round < 4; ++round) {
    Surface& s = full_;
    std::array<int, kRows + 1> wrong{};
    int wrongRows = 0;
    for (int y = 1; y <= kRows; ++y) {
      int n = 0;
      for (int x = 1; x <= kColumns; ++x) n += looksSame(at(s, x, y), at(want, x, y)) ? 0 : 1;
      wrong[static_cast<std::size_t>(y)] = n;
      wrongRows += n > 0 ? 1 : 0;
    }
    // One wrong row is drawn: moving others over it cannot be cheaper.
    if (wrongRows < 2) return;
    std::array<std::uint64_t, kRows + 1> wk{}, sk{};
    std::array<bool, kRows + 1> sv{};
    bool dummy = false;
    for (int y = 1; y <= kRows; ++y) {
      wk[static_cast<std::size_t>(y)] = rowKey(want, y, dummy);
      bool v = false;
      sk[static_cast<std::size_t>(y)] = rowKey(s.cells, y, v);
      sv[static_cast<std::size_t>(y)] = v;
    }
    auto sameRow = [&](int wy, int sy) {
      if (!sv[static_cast<std::size_t>(sy)] || wk[static_cast<std::size_t>(wy)] != sk[static_cast<std::size_t>(sy)]) return false;
      for (int x = 1; x <= kColumns; ++x)
        if (!looksSame(at(s, x, sy), at(want, x, wy))) return false;
      return true;
    };
    const Shown blank{' ', defaultPen(), true};
    struct Candidate {
      LineMove move;
      int estimate;
    };
    std::vector<Candidate> candidates;
    for (int k = -(kRows - 1); k <= kRows - 1; ++k) {
      if (k == 0) continue;
      const int lo = std::max(1, 1 - k), hi = std::min(kRows, kRows - k);
      for (int y = lo; y <= hi;) {
        if (!sameRow(y, y + k)) {
          ++y;
          continue;
        }
        const int a = y;
        int gain = 0;
        while (y <= hi && sameRow(y, y + k)) gain += wrong[static_cast<std::size_t>(y++)];
        const int b = y - 1;
        if (gain == 0) continue;
        LineMove m = k > 0 ? LineMove{a, b + k, k} : LineMove{a + k, b, k};
        const int v0 = k > 0 ? b + 1 : m.top, v1 = k > 0 ? m.bottom : a - 1;
        // Cells right now that the lines brought in make wrong.
        Shown brought = blank;
        if (erasesInPen()) brought.pen.bg = at(want, 1, v0).pen.bg;
        int loss = 0;
        for (int vy = v0; vy <= v1; ++vy)
          for (int x = 1; x <= kColumns; ++x)
            if (looksSame(at(s, x, vy), at(want, x, vy)) && !looksSame(brought, at(want, x, vy))) ++loss;
        if (gain - loss > 4) candidates.push_back({m, gain - loss});
      }
    }
    if (candidates.empty()) return;
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& l, const Candidate& r) { return l.estimate > r.estimate; });
    if (candidates.size() > 4) candidates.resize(4);
    std::size_t bestCost = 0;
    {
      Renderer plain(*this);
      std::string o;
      plain.drawCells(o, want);
      bestCost = o.size();
    }
    const LineMove* best = nullptr;
    for (const Candidate& c : candidates) {
      Renderer trial(*this);
      std::string o;
      trial.applyMove(o, c.move, want);
      trial.drawCells(o, want);
      if (o.size() < bestCost) {
        bestCost = o.size();
        best = &c.move;
      }
    }
    if (best == nullptr) return;
    applyMove(out, *best, want);
  }
}

void Renderer::scrollInline(std::string& out, std::uint64_t n) {
  Surface& s = surface();
  const int k = static_cast<int>(std::min<std::uint64_t>(n, kRows));
  setPen(out, defaultPen());
  if (opt_.ansiBbs) {
    // The top lines deleted: whatever the caller's screen height.
    out += cursorPosition(1, 1) + counted(k, 'M');
  } else {
    moveTo(out, kRows, 1);
    for (int i = 0; i < k; ++i) out += "\r\n\x1b[K";
  }
  std::move(s.cells.begin() + k * kColumns, s.cells.end(), s.cells.begin());
  std::fill(s.cells.end() - k * kColumns, s.cells.end(), Shown{' ', defaultPen(), true});
  if (!opt_.ansiBbs) {
    std::move(s.reach.begin() + 1 + k, s.reach.end(), s.reach.begin() + 1);
    std::fill(s.reach.end() - k, s.reach.end(), 0);
  }
  s.row = opt_.ansiBbs ? 1 : kRows;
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
      shapeSet_ = true;
    }
  }
  if (cursorVisible_ != 1) {
    out += "\x1b[?25h";
    cursorVisible_ = 1;
  }
}

void Renderer::clearScreen(std::string& out) {
  setPen(out, defaultPen());
  out += "\x1b[2J";
  // Every cell is blank now, in the default colours.
  full_ = Surface{};
  full_.cells.fill(Shown{' ', defaultPen(), true});
}

void Renderer::drawNotice(std::string& out) {
  clearScreen(out);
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
  if (opt_.ansiBbs && !wrapKnown_) {
    out += "\x1b[?7l";  // the last cell of the screen never scrolls it
    wrapOff_ = true;
    wrapKnown_ = true;
  }
  const bool wasInline = !alt_;
  if (d.fullScreen && !alt_) {
    if (opt_.ansiBbs) {
      // One screen for both phases, drawn on as it stands.
    } else if (opt_.alternateScreen) {
      out += "\x1b[?1049h";  // keeps the cursor, then the alternate screen
    } else {
      // The one screen is about to be cleared: should the program die
      // full-screen, this is what draws the inline lines back.
      Renderer after(*this);
      after.alt_ = true;
      after.shape_ = -1;  // reset as the full-screen phase leaves it
      after.shapeSet_ = false;
      fallbackRestore_ = after.giveBack(Display{}, false);
    }
    alt_ = true;
    if (!opt_.ansiBbs) {
      penKnown_ = false;
      full_ = Surface{};
      clearFull_ = true;
      noticeShown_ = false;
    }
  } else if (!d.fullScreen && alt_) {
    leaveFullScreen(out);
  } else if (wasInline && d.scrolls > scrolls_) {
    scrollInline(out, d.scrolls - scrolls_);
  }
  scrolls_ = d.scrolls;

  if (absolute()) {
    // A BBS caller's client too small for the page gets the notice in both
    // phases: the page would not fit on its one screen.
    if ((alt_ || opt_.ansiBbs) && (cols_ < kColumns || rows_ < kRows)) {
      if (!noticeShown_) drawNotice(out);
      hideCursor(out);
      return out;
    }
    if (noticeShown_ || clearFull_) {
      clearScreen(out);
      noticeShown_ = false;
      clearFull_ = false;
    }
  }
  if (d.cursorHidden()) hideCursor(out);
  const Cells want = wantedCells(d);
  if (alt_ && (opt_.scrollRegions || opt_.ansiBbs)) moveLines(out, want);
  drawCells(out, want);
  if (!d.cursorHidden()) showCursor(out, d);
  return out;
}

void Renderer::leaveFullScreen(std::string& out) {
  alt_ = false;
  if (opt_.ansiBbs) return;  // the inline lines are drawn over the page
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
  s.reach.fill(0);
  const Shown blank{' ', Pen{}, true};
  const int cols = drawColumns();
  for (int y = first; y <= s.lines; ++y) {
    for (int x = 1; x <= cols; ++x) {
      const Shown& c = at(s, x, y);
      if (looksSame(c, blank)) continue;  // the clear left it so
      moveTo(out, y, x);
      setPen(out, c.pen);
      out += glyphBytes(c.glyph);
      noteWritten(y, x);
      s.col = nextColumn(x);
    }
  }
}

std::string Renderer::restoreModes() const {
  // What the renderer may have changed, given back.
  std::string out = "\x1b[?25h";
  if (shapeSet_) out += "\x1b[0 q";
  if (wrapOff_) out += "\x1b[?7h";
  return out;
}

std::string Renderer::giveBack(const Display& d, bool breakShown) {
  std::string out;
  if (alt_ && regionUsed_) out += "\x1b[r";
  if (opt_.ansiBbs) {
    // Below the last row that shows anything, at the start of its line.
    const Shown blank{' ', defaultPen(), true};
    int last = 0;
    for (int y = 1; y <= kRows; ++y)
      for (int x = 1; x <= kColumns; ++x)
        if (!looksSame(at(full_, x, y), blank)) last = y;
    if (!alt_ && started_) last = std::max(last, d.cursorY - (d.cursorX == 1 ? 1 : 0));
    out += "\x1b[0m";  // the terminal's own default, not the named grey on black
    pen_ = defaultPen();
    penKnown_ = true;
    if (last < kRows) {
      out += cursorPosition(last + 1, 1);
    } else {
      out += cursorPosition(kRows, 1) + "\r\n";
    }
    if (breakShown && alt_) out += "^C\r\n";
    alt_ = false;
  } else if (alt_) {
    leaveFullScreen(out);
    setPen(out, Pen{});
    Surface& s = inline_;
    if (s.lines > 0) {
      // Below everything written inline.
      out += vertical(s.row, s.lines, true);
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
  if (!penKnown_ || !(pen_ == defaultPen())) out += "\x1b[0m";
  penKnown_ = false;
  out += restoreModes();
  cursorVisible_ = -1;
  shape_ = -1;
  shapeSet_ = false;
  wrapOff_ = false;
  wrapKnown_ = false;
  regionUsed_ = false;
  full_ = Surface{};
  clearFull_ = opt_.ansiBbs;
  return out;
}

std::string Renderer::leave(const Display& d, bool breakShown) { return giveBack(d, breakShown); }

std::string Renderer::suspend(const Display& d) { return giveBack(d, false); }

std::string Renderer::emergencyRestore(std::size_t maxBytes) const {
  std::string out;
  const std::string region = alt_ && regionUsed_ ? "\x1b[r" : "";
  if (opt_.ansiBbs) return region + "\x1b[0m" + restoreModes() + "\r\n";
  if (alt_ && !opt_.alternateScreen) {
    // The prepared sequence shows the cursor already.
    const std::string shape = shapeSet_ ? "\x1b[0 q" : "";
    if (region.size() + fallbackRestore_.size() + shape.size() <= maxBytes) return region + fallbackRestore_ + shape;
    return region + "\x1b[0m\x1b[2J\x1b[H\x1b[?25h" + shape;
  }
  out += region;
  if (alt_) out += "\x1b[?1049l";
  out += "\x1b[0m" + restoreModes();
  out += "\r\n";
  return out;
}

}  // namespace vorn
