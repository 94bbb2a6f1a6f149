// Bytes a terminal is sent for the program's curtains and the dissolve:
// this renderer beside ncurses (its hash-map line moves with insert and
// delete line enabled), replaying the same frames, in 16 colours
// (xterm-256color) and in 24-bit colour (xterm-direct). ncurses writes to a
// temporary file sized after each frame; nothing is timed.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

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
double ncursesBytes(const frames::Effect& e, bool direct) {
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  SCREEN* scr = newterm(direct ? "xterm-direct" : "xterm-256color", out, in);
  set_term(scr);
  start_color();
  idlok(stdscr, TRUE);
  curs_set(0);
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
  auto draw = [](const Display& d) {
    for (int y = 1; y <= kRows; ++y) {
      for (int x = 1; x <= kColumns; ++x) {
        const Cell c = d.page.cell(x, y);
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

// What the terminal platform takes from the same terminfo entries.
RenderOptions xterm(ColourMode mode) {
  RenderOptions o;
  o.colour = mode;
  o.backgroundErase = true;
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
  std::printf("bytes per frame          frames | 16 colours: ncurses  ours | 24-bit: ncurses   ours | ANSI-BBS CP437\n");
  for (const frames::Effect& e : effects) {
    std::printf("%-24s %6zu | %19.1f %5.1f | %15.1f %6.1f | %14.1f\n", e.name.c_str(), e.frames.size(),
                ncursesBytes(e, false), ourBytes(e, xterm(ColourMode::Ansi16)), ncursesBytes(e, true),
                ourBytes(e, xterm(ColourMode::TrueColour)), ourBytes(e, bbs));
  }
  return 0;
}
