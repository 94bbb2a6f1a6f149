// The renderer's output fed to a terminal emulator shows, frame by frame,
// exactly the page the model presented: whole runs of the program, inline
// and full-screen, with no program and no pty in between.
#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"
#include "e2e/model_run.h"
#include "platform/render.h"
#include "platform/sequences.h"
#include "page/cp437.h"
#include "recorded_frames.h"
#include "page/safe_glyphs.h"

namespace vorn::e2e {
namespace {

std::vector<Display> framesOf(const std::string& keys, std::optional<std::uint64_t> breakAt = std::nullopt) {
  frames::Recorder platform(keys);
  platform.recordDisplays = false;
  if (breakAt) platform.pushBreakAt(*breakAt);
  Console console(platform);
  auto files = makeSystemFileLayer();
  Context context(console, *files, buildSettings());
  try {
    runVornapp(context);
  } catch (const KeysExhausted&) {
  }
  return platform.shown;
}

// How the renderer under test is set up, and what the emulator is.
struct RenderSetup {
  const char* name;
  RenderOptions options;
  int rows = 25;
  int cols = 80;
};

struct Emulator {
  VTerm* vt;
  VTermScreen* screen;
  bool alt = false;
  bool cp437 = false;  // the bytes are CP437 text: turned into Unicode first
  int rows;
  static int onProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_ALTSCREEN) static_cast<Emulator*>(user)->alt = val->boolean != 0;
    return 1;
  }
  Emulator(int height, int width, bool cp437Text = false) : cp437(cp437Text), rows(height) {
    vt = vterm_new(height, width);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    static const VTermScreenCallbacks cb = {nullptr, nullptr, nullptr, &Emulator::onProp,
                                            nullptr, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen, &cb, this);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    // SGR 1 makes the ANSI-BBS foregrounds bright, as BBS clients show them.
    vterm_state_set_bold_highbright(vterm_obtain_state(vt), 1);
  }
  ~Emulator() { vterm_free(vt); }
  void feed(const std::string& s) {
    if (!cp437) {
      vterm_input_write(vt, s.data(), s.size());
      return;
    }
    // Escape sequences and CR/LF as they are, every other byte its glyph.
    std::string u;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b == 0x1B) {
        std::size_t j = i + 1;
        if (j < s.size() && s[j] == '[') {
          ++j;
          while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7E)) ++j;
        }
        u.append(s, i, j - i + 1);
        i = j;
      } else if (b == '\r' || b == '\n') {
        u += static_cast<char>(b);
      } else {
        u += cp437::utf8(cp437::toUnicode(b));
      }
    }
    vterm_input_write(vt, u.data(), u.size());
  }
  VTermScreenCell at(int x, int y) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{y - 1, x - 1}, &c);
    return c;
  }
};

int colourOf(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    for (int i = 0; i < 16; ++i)
      if (xtermIndexOf(i) == c.indexed.idx) return i;
    return pcColourOfIndex(c.indexed.idx);
  }
  const std::uint32_t rgb = (std::uint32_t{c.rgb.red} << 16) | (std::uint32_t{c.rgb.green} << 8) | c.rgb.blue;
  for (int i = 0; i < 16; ++i)
    if (kVgaPalette[static_cast<std::size_t>(i)] == rgb) return i;
  return -2;
}

// The first cell where the emulator differs from the display, or "". The
// page stands at row `top` and column `left`. A blank shows no foreground
// and a full block no background: those are not compared.
std::string difference(Emulator& e, const Display& d, int top, int left, const RenderOptions& o) {
  const bool inl = !d.fullScreen;
  const bool rawGlyphs = o.ansiBbs || o.glyphs == GlyphEncoding::Cp437;
  for (int y = 1; y <= 25; ++y) {
    if (top + y - 1 > e.rows) break;
    for (int x = 1; x <= 80; ++x) {
      const Cell want = d.page.cell(x, y);
      const VTermScreenCell got = e.at(left + x - 1, top + y - 1);
      std::uint8_t b = rawGlyphs ? safeGlyph(want.ch) : want.ch;
      const bool cp437Blank = o.glyphs == GlyphEncoding::Cp437 && b == 255;
      const char32_t glyph = cp437Blank ? U'\u00A0' : (b == 0 || b == 255) ? U' ' : cp437::toUnicode(b);
      int fg = want.attr & 15, bg = (want.attr >> 4) & 7;
      if (inl && !o.ansiBbs) {
        if ((want.attr & 0x7F) == 7) fg = -1;
        if (bg == 0) bg = -1;
      }
      int gotFg = colourOf(got.fg, true), gotBg = colourOf(got.bg, false);
      if (o.ansiBbs) {
        // A BBS client's default colours are light grey on black.
        if (gotFg == -1) gotFg = 7;
        if (gotBg == -1) gotBg = 0;
      }
      const char32_t shown = got.chars[0] != 0 ? got.chars[0] : U' ';
      const bool blank = glyph == U' ' || glyph == U'\u00A0';
      if (shown != glyph || (!blank && gotFg != fg) || (b != 219 && gotBg != bg) ||
          (got.attrs.blink != 0) != ((want.attr & 0x80) != 0)) {
        std::ostringstream out;
        out << "cell " << x << "," << y << ": shows U+" << std::hex << std::uint32_t(shown) << std::dec << " fg "
            << gotFg << " bg " << gotBg << ", page has " << int(want.ch) << "/" << int(want.attr);
        return out.str();
      }
    }
  }
  if (!d.cursorHidden()) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(e.vt), &pos);
    const int wantRow = top + d.cursorY - 1;
    const int wantCol = left + d.cursorX - 1;
    if (pos.row + 1 != wantRow || pos.col + 1 != wantCol)
      return "cursor at " + std::to_string(pos.col + 1) + "," + std::to_string(pos.row + 1);
  }
  return {};
}

// Every escape sequence of the ANSI-BBS subset (the writer's list, which
// the renderer never asks a question of), and no other control byte than
// CR and LF.
::testing::AssertionResult onlyAnsiBbs(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1B) {
      if (i + 1 >= s.size() || s[i + 1] != '[') return ::testing::AssertionFailure() << "ESC without [ at " << i;
      std::size_t j = i + 2;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == '?')) ++j;
      if (j >= s.size()) return ::testing::AssertionFailure() << "unterminated sequence at " << i;
      const std::string params = s.substr(i + 2, j - i - 2);
      const char f = s[j];
      const bool ok = seq::ansiBbs::allows(params, f, false);
      if (!ok) return ::testing::AssertionFailure() << "sequence outside the subset: ESC[" << params << f;
      i = j;
    } else if (b < 0x20 && b != '\r' && b != '\n' && !(b >= 1 && b <= 6) && b != 11 && !(b >= 14 && b <= 25) &&
               !(b >= 28 && b <= 31)) {
      return ::testing::AssertionFailure() << "control byte " << int(b) << " at " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

// REP sequences (ESC[Nb) in an output.
std::size_t repeatsIn(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 2 < s.size(); ++i) {
    if (s[i] != 0x1B || s[i + 1] != '[') continue;
    std::size_t j = i + 2;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j < s.size() && j > i + 2 && s[j] == 'b') ++n;
  }
  return n;
}

void replay(const std::vector<Display>& frames, const RenderSetup& setup, std::size_t* repeats = nullptr) {
  const RenderOptions& o = setup.options;
  const bool cp437Text = o.glyphs == GlyphEncoding::Cp437;
  Emulator e(setup.rows, setup.cols, cp437Text);
  if (!o.ansiBbs) e.feed("$ vornapp\r\n");
  Renderer r(o);
  r.setTerminalSize(setup.cols, setup.rows);
  bool wasFull = false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string out = r.render(frames[i]);
    if (o.ansiBbs) {
      ASSERT_TRUE(onlyAnsiBbs(out)) << "frame " << i;
    }
    if (repeats != nullptr) *repeats += repeatsIn(out);
    e.feed(out);
    ASSERT_EQ(e.alt, frames[i].fullScreen && o.alternateScreen && !o.ansiBbs) << "frame " << i;
    wasFull = wasFull || frames[i].fullScreen;
    // Inline the page starts below the shell's line, or, once a terminal
    // without an alternate screen had it full-screen, on the top line.
    int top = (o.ansiBbs || (wasFull && !o.alternateScreen)) ? 1 : 2;
    int left = 1;
    if (frames[i].fullScreen) {
      top = 1 + r.rowOffset();
      left = 1 + r.columnOffset();
    }
    const std::string diff = difference(e, frames[i], top, left, o);
    ASSERT_EQ(diff, "") << setup.name << ": frame " << i << " of " << frames.size();
  }
  const std::string end = r.leave(frames.back(), false);
  if (o.ansiBbs) {
    EXPECT_TRUE(onlyAnsiBbs(end));
  }
  e.feed(end);
  EXPECT_FALSE(e.alt);
}

std::vector<RenderSetup> setups() {
  std::vector<RenderSetup> all;
  for (ColourMode mode : {ColourMode::Ansi16, ColourMode::Ansi256, ColourMode::TrueColour}) {
    RenderOptions o;
    o.colour = mode;
    all.push_back({"alternate screen", o});
    o.alternateScreen = false;
    all.push_back({"one screen", o});
    o.alternateScreen = true;
    o.backgroundErase = true;
    all.push_back({"erasing in the pen's background", o});
    o.scrollRegions = false;
    all.push_back({"no scroll regions", o});
  }
  RenderOptions o;
  o.colour = ColourMode::TrueColour;
  all.push_back({"120x40", o, 40, 120});
  all.push_back({"81x26", o, 26, 81});
  o.backgroundErase = true;
  all.push_back({"120x40, erasing in the pen's background", o, 40, 120});
  o.alternateScreen = false;
  all.push_back({"100x30, one screen", o, 30, 100});
  // xterm's entries: REP for runs of one glyph.
  for (ColourMode mode : {ColourMode::Ansi16, ColourMode::Ansi256}) {
    RenderOptions rep;
    rep.colour = mode;
    rep.backgroundErase = true;
    rep.repeatGlyphs = true;
    all.push_back({"repeating glyphs", rep});
  }
  o.repeatGlyphs = true;
  all.push_back({"100x30, one screen, repeating glyphs", o, 30, 100});
  RenderOptions bbs;
  bbs.ansiBbs = true;
  bbs.glyphs = GlyphEncoding::Cp437;
  all.push_back({"ANSI-BBS, CP437", bbs});
  bbs.glyphs = GlyphEncoding::Utf8;
  all.push_back({"ANSI-BBS, UTF-8", bbs});
  return all;
}

TEST(RenderReplay, EveryFrameOfARunShowsThePage) {
  struct Run {
    const char* name;
    std::string keys;
    std::optional<std::uint64_t> breakAt;
  };
  const Run runs[] = {
      {"refusal", "n\r", {}},
      {"break at the question", "", 60000},
      {"pull-downs and Quit", "y\r\r" + pcKey(77) + pcKey(77) + "\x1b" + pcKey(75) + pcKey(75) + pcKey(75) + "\r\r", {}},
      {"break on the main screen", "y\r", 60000},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const auto frames = framesOf(run.keys, run.breakAt);
    ASSERT_GT(frames.size(), 1u);
    for (const RenderSetup& s : setups()) replay(frames, s);
  }
}

TEST(RenderReplay, CurtainsAndDissolvesShowEveryFrame) {
  auto effects = frames::curtains();
  effects.push_back(frames::dissolve());
  for (const frames::Effect& effect : effects) {
    SCOPED_TRACE(effect.name);
    std::vector<Display> all{effect.start};
    all.insert(all.end(), effect.frames.begin(), effect.frames.end());
    for (const RenderSetup& s : setups()) replay(all, s);
  }
}

// With REP the pictures' runs of one glyph go out as the glyph and ESC[Nb,
// and libvterm shows every frame as the page has it.
TEST(RenderReplay, RepeatedGlyphsShowTheRunsOnTheScreen) {
  auto effects = frames::curtains();
  effects.push_back(frames::dissolve());
  RenderOptions o;
  o.colour = ColourMode::Ansi256;
  o.backgroundErase = true;
  o.repeatGlyphs = true;
  std::size_t repeats = 0;
  for (const frames::Effect& effect : effects) {
    SCOPED_TRACE(effect.name);
    std::vector<Display> all{effect.start};
    all.insert(all.end(), effect.frames.begin(), effect.frames.end());
    replay(all, {"xterm-256color", o}, &repeats);
  }
  EXPECT_GT(repeats, 100u);
  // Runs that end in the last column and in the one before it: the next
  // glyph, and the next row, still land where they should.
  Display d;
  d.fullScreen = true;
  d.shapeStart = 0x20;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      const std::uint8_t g = x <= 70 ? '-' : (x == kColumns && y % 2 == 0) ? '#' : '=';
      d.page.setCell(x, y, Cell{g, static_cast<std::uint8_t>(y % 7 + 1)});
    }
  repeats = 0;
  replay({d}, {"right edge", o}, &repeats);
  EXPECT_GT(repeats, 0u);
  // A glyph beyond ASCII goes out each time: tmux, like most terminals,
  // repeats no other character.
  Display lines;
  lines.fullScreen = true;
  lines.shapeStart = 0x20;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) lines.page.setCell(x, y, Cell{0xC4, 7});
  repeats = 0;
  replay({lines}, {"a page of box lines", o}, &repeats);
  EXPECT_EQ(repeats, 0u);
}

TEST(RenderReplay, BandsOfRowsMovedInsideThePageKeepTheRowsAroundThem) {
  // Every row different; then bands in the middle and at the edges moved
  // up and down, the rows outside each band unchanged.
  Display d;
  d.fullScreen = true;
  d.shapeStart = 0x20;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x)
      d.page.setCell(x, y, Cell{static_cast<std::uint8_t>('A' + y - 1 + (x % 5)), static_cast<std::uint8_t>(y % 15 + 1)});
  std::vector<Display> all{d};
  struct Band {
    int top, bottom, k;
  };
  for (Band b : {Band{5, 20, 1}, Band{5, 20, -1}, Band{1, 12, 4}, Band{14, 25, -4}, Band{2, 24, 7}, Band{3, 9, -2},
                 Band{3, 22, 10}, Band{2, 23, -11}}) {
    Display next = all.back();
    for (int y = b.top; y <= b.bottom; ++y)
      for (int x = 1; x <= kColumns; ++x) {
        const int from = y + b.k;
        next.page.setCell(x, y, from >= b.top && from <= b.bottom ? all.back().page.cell(x, from) : Cell{'*', 0x4E});
      }
    all.push_back(next);
  }
  for (const RenderSetup& s : setups()) replay(all, s);
}

}  // namespace
}  // namespace vorn::e2e
