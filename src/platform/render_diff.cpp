// The renderer's diff: the page wanted against what the terminal shows,
// cell by cell, with the pen, the cursor's moves and the inline surface's
// lines that it takes.
#include <algorithm>

#include "page/cp437.h"
#include "page/safe_glyphs.h"
#include "platform/cursor_motion.h"
#include "platform/render.h"
#include "platform/sequences.h"

namespace vorn {

namespace {

constexpr std::array<char, 256> kRawBytes = [] {
  std::array<char, 256> a{};
  for (int i = 0; i < 256; ++i) a[static_cast<std::size_t>(i)] = static_cast<char>(i);
  return a;
}();

}  // namespace

Pen Renderer::penFor(std::uint8_t attr, bool inlinePhase) const {
  Pen p = penOfAttribute(attr);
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

void Renderer::setPen(std::string& out, Pen p) {
  if (penKnown_ && p == pen_) return;
  // From a reset, or from the pen in use where that is known and shorter.
  std::string best = seq::sgr(penCodes(pen_, p, true, dialect_));
  if (penKnown_) {
    std::string step = seq::sgr(penCodes(pen_, p, false, dialect_));
    if (step.size() < best.size()) best = step;
  }
  out += best;
  pen_ = p;
  penKnown_ = true;
}

Pen Renderer::drawPen(const Shown& w) const {
  // The colour a cell does not show is taken as the pen has it.
  Pen p = w.pen;
  if (!penKnown_) return p;
  if (blankGlyph(w.glyph)) p.fg = pen_.fg;
  if (w.glyph == 219) p.bg = pen_.bg;
  return p;
}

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
    out += seq::eraseLineEnd();
    s.lines = 1;
    s.col = 1;
    blankRow(1);
  }
  while (s.lines < row) {
    out += motion::vertical(s.row, s.lines, true);
    out += "\r\n" + seq::eraseLineEnd();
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
  // The cells stepped over were only erased: in the default colours, or in
  // a pen's background where the terminal erases so. Each is written as
  // the terminal shows it, so the filling changes nothing visible.
  for (int g = reached + 1; g < col; ++g) {
    Shown& c = at(s, g, row);
    if (!penKnown_ || !looksSame(c, Shown{c.glyph, pen_, true})) setPen(out, drawPen(c));
    out += glyphBytes(c.glyph);
    c.pen = pen_;
  }
  s.reach[static_cast<std::size_t>(row)] = col - 1;
  s.row = row;
  s.col = nextColumn(col - 1);
  if (s.col != col) place(out, row, col);
}

void Renderer::place(std::string& out, int row, int col) {
  Surface& s = surface();
  motion::MoveRules rules;
  rules.absolute = absolute();
  rules.controls = !opt_.ansiBbs;
  rules.carriageReturn = columnOffset() == 0;
  rules.rowOffset = rowOffset();
  rules.columnOffset = columnOffset();
  out += motion::cheapestMove(s.row, s.col, row, col, rules);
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
          out += seq::eraseLineEnd();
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
        if (fits && again.size() < seq::cursorForward(x - s.col).size()) {
          out += again;
          for (int g = s.col; g < x; ++g) at(s, g, y).pen = pen_;
          noteWritten(y, x - 1);
          s.col = x;
        }
      }
      moveTo(out, y, x);
      x = drawRun(out, want, x, y, cols);
    }
  }
}

int Renderer::drawRun(std::string& out, const Cells& want, int x, int y, int lastColumn) {
  Surface& s = surface();
  const Shown& w = at(want, x, y);
  const Pen p = drawPen(w);
  setPen(out, p);
  const std::string_view glyph = glyphBytes(w.glyph);
  out += glyph;
  int last = x;
  // REP is for ASCII glyphs only: tmux, like most terminals that know it,
  // repeats no other character, and ncurses sends none in a UTF-8 locale.
  if (opt_.repeatGlyphs && glyph.size() == 1 && static_cast<unsigned char>(glyph[0]) < 0x80) {
    // The cells after it that want the same look, up to the last of them
    // the terminal does not show yet. Drawn one by one, each wrong cell
    // costs its glyph and each stretch of right ones the cheaper of its
    // glyphs again and a move over it; REP costs its sequence alone.
    const Shown same{w.glyph, p, true};
    int end = x;
    std::size_t plain = 0, gap = 0;
    for (int g = x + 1; g <= lastColumn && looksSame(same, at(want, g, y)); ++g) {
      if (looksSame(at(s, g, y), at(want, g, y))) {
        ++gap;
        continue;
      }
      if (gap > 0) plain += std::min(gap * glyph.size(), seq::cursorForward(static_cast<int>(gap)).size());
      gap = 0;
      plain += glyph.size();
      end = g;
    }
    // libvterm (neovim's terminal among others) takes a REP that leaves
    // the cursor in the last column for one that filled it, and wraps the
    // next glyph: such a run stops a column short.
    if (end + columnOffset() == cols_ - 1) --end;
    const std::string rep = seq::repeatGlyph(end - x);
    if (end > x && rep.size() < plain) {
      out += rep;
      last = end;
    }
  }
  for (int g = x; g <= last; ++g) at(s, g, y) = Shown{w.glyph, p, true};
  noteWritten(y, last);
  s.col = nextColumn(last);
  return last;
}

void Renderer::scrollInline(std::string& out, std::uint64_t n) {
  Surface& s = surface();
  const int k = static_cast<int>(std::min<std::uint64_t>(n, kRows));
  setPen(out, defaultPen());
  if (opt_.ansiBbs) {
    // The top lines deleted: whatever the caller's screen height.
    out += seq::cursorPosition(1, 1) + seq::deleteLines(k);
  } else {
    moveTo(out, kRows, 1);
    for (int i = 0; i < k; ++i) out += "\r\n" + seq::eraseLineEnd();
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

}  // namespace vorn
