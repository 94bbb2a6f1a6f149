// Bytes a terminal is sent for the program's curtains and the dissolve:
// this renderer beside ncurses (its hash-map line moves with insert and
// delete line enabled), replaying the same frames, in 16 colours
// (xterm-256color) and in 24-bit colour (xterm-direct). ncurses is run as
// the program would be given it, and at its best: the fewest bytes of
// leaveok (the cursor may stay where the last write left it), canonical
// frames (a blank's foreground and a full block's background, which
// nothing shows, never change) and both. Both entries have rep, which ncurses uses on its own; this
// renderer is shown without and with REP. ncurses writes to a temporary
// file sized after each frame; nothing is timed.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/render.h"
#include "page/cp437.h"
#include "recorded_frames.h"

namespace vorn {
namespace {

constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bytes per frame for ncurses replaying the frames after the start page.
double ncursesBytes(const frames::Effect& e, bool direct, bool leave, bool canonical) {
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  SCREEN* scr = newterm(direct ? "xterm-direct" : "xterm-256color", out, in);
  set_term(scr);
  start_color();
  idlok(stdscr, TRUE);
  curs_set(0);
  if (leave) leaveok(stdscr, TRUE);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const int pair = 1 + fg + 16 * bg;
      if (direct) {
        init_extended_pair(pair, static_cast<int>(kVgaPalette[static_cast<std::size_t>(fg)]),
                           static_cast<int>(kVgaPalette[static_cast<std::size_t>(bg)]));
      } else {
        init_extended_pair(pair, kAnsiOf[fg & 7] + (fg & 8), kAnsiOf[bg]);
      }
    }
  }
  auto draw = [canonical](const Display& d) {
    for (int y = 1; y <= kRows; ++y) {
      for (int x = 1; x <= kColumns; ++x) {
        Cell c = d.page.cell(x, y);
        if (canonical && (c.ch == 0 || c.ch == ' ' || c.ch == 255)) c.attr = static_cast<std::uint8_t>((c.attr & 0xF0) | 7);
        if (canonical && c.ch == 219) c.attr &= 0x8F;
        wchar_t w[2] = {static_cast<wchar_t>((c.ch == 0 || c.ch == 255) ? U' ' : cp437::toUnicode(c.ch)), 0};
        cchar_t cc;
        const int pair = 1 + (c.attr & 15) + 16 * ((c.attr >> 4) & 7);
        setcchar(&cc, w, (c.attr & 0x80) ? A_BLINK : A_NORMAL, 0, &pair);
        mvadd_wch(y - 1, x - 1, &cc);
      }
    }
    refresh();
  };
  draw(e.start);
  std::fflush(out);
  const long before = std::ftell(out);
  for (const Display& d : e.frames) draw(d);
  std::fflush(out);
  const long after = std::ftell(out);
  endwin();
  delscreen(scr);
  std::fclose(out);
  std::fclose(in);
  return static_cast<double>(after - before) / static_cast<double>(e.frames.size());
}

double ncursesBest(const frames::Effect& e, bool direct) {
  return std::min({ncursesBytes(e, direct, false, false), ncursesBytes(e, direct, true, false),
                   ncursesBytes(e, direct, false, true), ncursesBytes(e, direct, true, true)});
}

// What the terminal platform takes from the same terminfo entries.
RenderOptions xterm(ColourMode mode, bool rep) {
  RenderOptions o;
  o.colour = mode;
  o.backgroundErase = true;
  o.repeatGlyphs = rep;
  return o;
}

double ourBytes(const frames::Effect& e, RenderOptions o) {
  Renderer r(o);
  r.render(e.start);
  std::size_t bytes = 0;
  for (const Display& d : e.frames) bytes += r.render(d).size();
  return static_cast<double>(bytes) / static_cast<double>(e.frames.size());
}

}  // namespace
}  // namespace vorn

int main() {
  using namespace vorn;
  std::setlocale(LC_ALL, "C.UTF-8");
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  auto effects = frames::curtains();
  effects.push_back(frames::dissolve());
  RenderOptions bbs;
  bbs.ansiBbs = true;
  bbs.glyphs = GlyphEncoding::Cp437;
  std::printf("bytes per frame         frames | 16 colours: ncurses  best   ours  REP | 24-bit: ncurses   best   ours    REP | ANSI-BBS\n");
  for (const frames::Effect& e : effects) {
    std::printf("%-24s %5zu | %19.1f %5.1f %6.1f %5.1f | %15.1f %6.1f %6.1f %6.1f | %8.1f\n", e.name.c_str(), e.frames.size(),
                ncursesBytes(e, false, false, false), ncursesBest(e, false), ourBytes(e, xterm(ColourMode::Ansi16, false)),
                ourBytes(e, xterm(ColourMode::Ansi16, true)), ncursesBytes(e, true, false, false), ncursesBest(e, true),
                ourBytes(e, xterm(ColourMode::TrueColour, false)), ourBytes(e, xterm(ColourMode::TrueColour, true)),
                ourBytes(e, bbs));
  }
  return 0;
}
