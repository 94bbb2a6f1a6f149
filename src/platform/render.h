// Turns the display into terminal output: only what changed since the last
// presentation, with as few cursor moves and colour changes as it can find.
// Rows the terminal already shows elsewhere are moved there with line
// inserts and deletes when that is cheaper than drawing them; a blank's
// foreground and a full block's background are never drawn for their own
// sake.
//
// Two phases follow the display's fullScreen flag. Inline, the page's rows
// live at and below the line where the program started, reached with
// relative moves only and extended with line feeds, so that what is written
// there stays in the terminal's scrollback. Full-screen, the page sits in
// the middle of the alternate screen (at its top-left when the terminal is
// 80x25). Leaving the alternate screen brings the inline lines back as the
// terminal kept them.
//
// A terminal without an alternate screen (the Linux console) gets the same
// two phases on its one screen: entering full-screen clears it and draws the
// page, and leaving clears it again and draws the inline lines anew from the
// top line, as they stood; inline output then carries on below them as usual.
//
// The ANSI-BBS profile has one screen for both phases, the page at its
// top-left, cleared once at the start.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pen.h"
#include "platform/platform.h"

namespace vorn {

// How the glyphs of the page travel: UTF-8 (a Unicode terminal) or the
// CP437 bytes themselves (an ANSI-BBS client).
enum class GlyphEncoding { Utf8, Cp437 };

struct RenderOptions {
  ColourMode colour = ColourMode::Ansi16;
  bool cursorShapes = true;  // the terminal understands DECSCUSR
  bool alternateScreen = true;  // false: the full-screen phase clears the one screen
  // Lines can be moved: DECSTBM, IL and DL are understood (terminfo csr,
  // il, dl). Rows the terminal shows elsewhere are then moved, not redrawn.
  bool scrollRegions = true;
  GlyphEncoding glyphs = GlyphEncoding::Utf8;
  // The peer speaks only the ANSI-BBS subset that BBS clients render (the
  // list in sequences.h): SGR 0/1/5/30-37/40-47, cursor positioning and
  // short relative moves, ED 2, EL, IL/DL, DECTCEM and DECAWM; no
  // alternate screen, no cursor shapes, no scroll regions, no questions.
  // Page bytes that such clients take as controls go out as their safe
  // glyphs (screen/safe_glyphs.h), and the inline phase is drawn from the
  // top of the cleared screen.
  bool ansiBbs = false;
  // Erased cells take the pen's background (terminfo bce); otherwise
  // erasing is done in the default colours only.
  bool backgroundErase = false;
  // REP (terminfo rep, ECMA-48 ESC[Nb) repeats the glyph just written N
  // times: a run of one glyph in one pen then costs the glyph and the
  // sequence where that is shorter. Never used in the ANSI-BBS subset.
  bool repeatGlyphs = false;
};

class Renderer {
 public:
  explicit Renderer(RenderOptions options = {});

  // The terminal's size; a change in the full-screen phase redraws all.
  void setTerminalSize(int columns, int rows);
  int terminalColumns() const { return cols_; }
  int terminalRows() const { return rows_; }

  // The bytes that make the terminal show the display.
  std::string render(const Display& display);

  // The bytes that give the terminal back for good: the normal screen, the
  // cursor at the start of a fresh line below what was written inline,
  // visible in its default shape, default colours. breakShown adds the "^C"
  // and line break of a Ctrl-Break that struck while the page was full-screen
  // (inline, the page holds them already).
  std::string leave(const Display& display, bool breakShown);

  // As leave, for a suspension; resume() then prepares a full redraw, inline
  // from the cursor's line (the shell wrote below the old lines meanwhile).
  std::string suspend(const Display& display);
  void resume();

  // The terminal's content and modes can no longer be trusted: redraw all
  // of it. What the renderer changed and must give back at the end stays
  // remembered.
  void forget();

  // A restore sequence for a signal handler: the normal screen if the
  // alternate one is active, default colours, visible default cursor. On a
  // terminal without an alternate screen, in the full-screen phase: the
  // screen cleared and the inline lines drawn again, or, when that does not
  // fit in maxBytes, the screen only cleared with the cursor at the top-left.
  std::string emergencyRestore(std::size_t maxBytes = std::string::npos) const;

  // The full-screen phase is on (on the alternate screen where there is one).
  bool fullScreen() const { return alt_; }
  // The terminal's alternate screen is active.
  bool alternateScreen() const { return alt_ && opt_.alternateScreen; }

  // Where page cell (1,1) stands on the terminal, less one: the page is
  // centred in a larger terminal in the full-screen phase.
  int columnOffset() const;
  int rowOffset() const;

 private:
  struct Shown {
    std::uint8_t glyph = ' ';  // the byte whose glyph is sent (UTF-8: 0 and 255 as 32)
    Pen pen;
    bool known = false;
    bool operator==(const Shown&) const = default;
  };
  using Cells = std::array<Shown, kCellCount>;
  // What one phase's part of the terminal holds, and where its cursor is.
  struct Surface {
    Cells cells{};
    int lines = 0;  // inline: rows that exist on the terminal so far
    int row = 0;    // terminal cursor row on this surface; 0 unknown
    int col = 0;    // terminal cursor column; 0 unknown (or pending wrap)
    // Inline: the last column written on each row (1-based rows; 0 none).
    // What lies beyond was only erased, and a terminal that reflows its
    // lines on a resize keeps the cursor no further than one column past it.
    std::array<int, kRows + 1> reach{};
  };
  // A move of the rows top..bottom by k rows: up for k > 0, down for k < 0.
  struct LineMove {
    int top = 0;
    int bottom = 0;
    int k = 0;
  };

  // A glyph that shows nothing but its background.
  static bool blankGlyph(std::uint8_t g) { return g == ' ' || g == 0 || g == 255; }
  // Two cells look the same: a blank shows no foreground, a full block no
  // background.
  static bool looksSame(const Shown& a, const Shown& b);
  static Shown& at(Surface& s, int x, int y) { return s.cells[static_cast<std::size_t>((y - 1) * kColumns + (x - 1))]; }
  static const Shown& at(const Cells& c, int x, int y) { return c[static_cast<std::size_t>((y - 1) * kColumns + (x - 1))]; }

  // render.cpp: the phases, the notice, the cursor's visibility and shape,
  // giving the terminal back.
  bool absolute() const { return alt_ || opt_.ansiBbs; }
  Surface& surface() { return absolute() ? full_ : inline_; }
  Pen defaultPen() const;
  int drawColumns() const;
  void showCursor(std::string& out, const Display& d);
  void hideCursor(std::string& out);
  void drawNotice(std::string& out);
  void clearScreen(std::string& out);
  std::string giveBack(const Display& d, bool breakShown);
  std::string restoreModes() const;
  // Ends the full-screen phase: back to the inline surface, its lines as the
  // terminal keeps them or, without an alternate screen, drawn again.
  void leaveFullScreen(std::string& out);
  void redrawInline(std::string& out);

  // render_diff.cpp: the page wanted against the surface, cell by cell; the
  // pen; the cursor's moves; the inline surface's lines and reach.
  Pen penFor(std::uint8_t attr, bool inlinePhase) const;
  Shown wanted(const Display& d, int x, int y) const;
  Cells wantedCells(const Display& d) const;
  std::string_view glyphBytes(std::uint8_t g) const;
  void setPen(std::string& out, Pen p);
  Pen drawPen(const Shown& w) const;
  void moveTo(std::string& out, int row, int col);
  void place(std::string& out, int row, int col);
  void noteWritten(int row, int col);
  int nextColumn(int x) const;
  void materialise(std::string& out, int row);
  void drawCells(std::string& out, const Cells& want);
  // Writes the glyph wanted at (x, y) and, where REP makes it cheaper, the
  // run of the same glyph in the same pen after it; the column after the
  // last cell written.
  int drawRun(std::string& out, const Cells& want, int x, int y, int lastColumn);
  bool erasesInPen() const { return opt_.backgroundErase || opt_.ansiBbs; }
  void scrollInline(std::string& out, std::uint64_t n);

  // render_lines.cpp: rows the terminal shows elsewhere, moved there by
  // deleting and inserting lines where that costs fewer bytes.
  static std::uint64_t rowKey(const Cells& c, int y, bool& valid);
  void moveLines(std::string& out, const Cells& want);
  void applyMove(std::string& out, const LineMove& m, const Cells& want);

  RenderOptions opt_;
  PenDialect dialect_;
  int cols_ = 80;
  int rows_ = 25;

  Surface inline_;
  Surface full_;
  bool alt_ = false;          // the full-screen phase is on
  bool started_ = false;      // a display was rendered before
  bool clearFull_ = false;    // the alternate screen must be cleared first
  bool noticeShown_ = false;  // the too-small notice is on the screen
  std::uint64_t scrolls_ = 0;

  Pen pen_;
  bool penKnown_ = false;
  int cursorVisible_ = -1;  // -1 unknown
  int shape_ = -1;          // DECSCUSR value sent, -1 none or unknown
  // What must be given back whatever the renderer forgets: a cursor shape
  // was set, a scroll region may be set, automatic margins are off.
  bool shapeSet_ = false;
  bool regionUsed_ = false;
  bool wrapOff_ = false;
  bool wrapKnown_ = false;  // the terminal is known to have them off
  // Without an alternate screen: what gives the screen back if the program
  // dies in the full-screen phase (the inline lines don't change meanwhile).
  std::string fallbackRestore_;
};

}  // namespace vorn
