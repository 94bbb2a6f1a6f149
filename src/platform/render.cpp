// The renderer's phases (inline, full-screen, the too-small notice), the
// cursor's visibility and shape, and giving the terminal back. The diff of
// the page is in render_diff.cpp, the line moves in render_lines.cpp.
#include "platform/render.h"

#include <algorithm>

#include "platform/cursor_motion.h"
#include "platform/sequences.h"

namespace vorn {

Renderer::Renderer(RenderOptions options) : opt_(options) {
  if (opt_.ansiBbs) {
    opt_.alternateScreen = false;
    opt_.cursorShapes = false;
    opt_.scrollRegions = false;
    opt_.repeatGlyphs = false;
    opt_.colour = ColourMode::Ansi16;
  }
  dialect_.colour = opt_.colour;
  dialect_.ansiBbs = opt_.ansiBbs;
  // A UTF-8 terminal's default colours are the user's: after a reset the
  // VGA ones are named. A brightened light grey is named too, as not every
  // peer takes its default foreground for light grey.
  dialect_.nameAfterReset = opt_.glyphs == GlyphEncoding::Utf8;
  dialect_.nameBrightGrey = true;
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

Pen Renderer::defaultPen() const {
  // A BBS client's default colours are the PC's light grey on black.
  return opt_.ansiBbs ? Pen{7, 0, false} : Pen{};
}

int Renderer::drawColumns() const { return alt_ ? kColumns : std::min(kColumns, cols_); }

void Renderer::hideCursor(std::string& out) {
  if (cursorVisible_ == 0) return;
  out += seq::cursorVisible(false);
  cursorVisible_ = 0;
}

void Renderer::showCursor(std::string& out, const Display& d) {
  moveTo(out, d.cursorY, std::min(d.cursorX, drawColumns()));
  if (opt_.cursorShapes) {
    // Blinking like the PC's: a block when it covers the cell from its top
    // lines, an underline otherwise.
    const int want = d.shapeStart <= 3 ? 1 : 3;
    if (shape_ != want) {
      out += seq::cursorShape(want);
      shape_ = want;
      shapeSet_ = true;
    }
  }
  if (cursorVisible_ != 1) {
    out += seq::cursorVisible(true);
    cursorVisible_ = 1;
  }
}

void Renderer::clearScreen(std::string& out) {
  setPen(out, defaultPen());
  out += seq::eraseScreen();
  // Every cell is blank now, in the default colours.
  full_ = Surface{};
  full_.cells.fill(Shown{' ', defaultPen(), true});
}

void Renderer::drawNotice(std::string& out) {
  clearScreen(out);
  // Each line centred, cut at the terminal's width; the block in the
  // middle rows.
  const std::string lines[] = {"VORNAPP needs a terminal of 80x25.",
                               "This one is " + std::to_string(cols_) + "x" + std::to_string(rows_) + ".",
                               "It goes on as soon as the window is 80x25.", "Press Ctrl-C to quit."};
  const int count = static_cast<int>(std::size(lines));
  const int top = std::max(1, (rows_ - count) / 2 + 1);
  for (int i = 0; i < count && top + i <= rows_; ++i) {
    const std::string& t = lines[i];
    const int len = std::min<int>(static_cast<int>(t.size()), cols_);
    const int col = std::max(1, (cols_ - len) / 2 + 1);
    out += seq::cursorPosition(top + i, col);
    out.append(t, 0, static_cast<std::size_t>(len));
  }
  full_ = Surface{};
  noticeShown_ = true;
}

std::string Renderer::render(const Display& d) {
  std::string out;
  started_ = true;
  if (opt_.ansiBbs && !wrapKnown_) {
    out += seq::autowrap(false);  // the last cell of the screen never scrolls it
    wrapOff_ = true;
    wrapKnown_ = true;
  }
  const bool wasInline = !alt_;
  if (d.fullScreen && !alt_) {
    if (opt_.ansiBbs) {
      // One screen for both phases, drawn on as it stands.
    } else if (opt_.alternateScreen) {
      out += seq::alternateScreen(true);  // keeps the cursor, then the alternate screen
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
    out += seq::alternateScreen(false);  // the normal screen and its cursor come back
    return;
  }
  redrawInline(out);
}

void Renderer::redrawInline(std::string& out) {
  setPen(out, Pen{});
  out += seq::eraseScreen() + seq::cursorPosition(1, 1);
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
  std::string out = seq::cursorVisible(true);
  if (shapeSet_) out += seq::cursorShape(0);
  if (wrapOff_) out += seq::autowrap(true);
  return out;
}

std::string Renderer::giveBack(const Display& d, bool breakShown) {
  std::string out;
  if (alt_ && regionUsed_) out += seq::wholeScreenRegion();
  if (opt_.ansiBbs) {
    // Below the last row that shows anything, at the start of its line.
    const Shown blank{' ', defaultPen(), true};
    int last = 0;
    for (int y = 1; y <= kRows; ++y)
      for (int x = 1; x <= kColumns; ++x)
        if (!looksSame(at(full_, x, y), blank)) last = y;
    if (!alt_ && started_) last = std::max(last, d.cursorY - (d.cursorX == 1 ? 1 : 0));
    out += seq::resetPen();  // the terminal's own default, not the named grey on black
    pen_ = defaultPen();
    penKnown_ = true;
    if (last < kRows) {
      out += seq::cursorPosition(last + 1, 1);
    } else {
      out += seq::cursorPosition(kRows, 1) + "\r\n";
    }
    if (breakShown && alt_) out += "^C\r\n";
    alt_ = false;
  } else if (alt_) {
    leaveFullScreen(out);
    setPen(out, Pen{});
    Surface& s = inline_;
    if (s.lines > 0) {
      // Below everything written inline.
      out += motion::vertical(s.row, s.lines, true);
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
  if (!penKnown_ || !(pen_ == defaultPen())) out += seq::resetPen();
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
  const std::string region = alt_ && regionUsed_ ? seq::wholeScreenRegion() : "";
  if (opt_.ansiBbs) return region + seq::resetPen() + restoreModes() + "\r\n";
  if (alt_ && !opt_.alternateScreen) {
    // The prepared sequence shows the cursor already.
    const std::string shape = shapeSet_ ? seq::cursorShape(0) : "";
    if (region.size() + fallbackRestore_.size() + shape.size() <= maxBytes) return region + fallbackRestore_ + shape;
    return region + seq::resetPen() + seq::eraseScreen() + seq::cursorPosition(1, 1) + seq::cursorVisible(true) + shape;
  }
  out += region;
  if (alt_) out += seq::alternateScreen(false);
  out += seq::resetPen() + restoreModes();
  out += "\r\n";
  return out;
}

}  // namespace vorn
