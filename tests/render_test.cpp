// The renderer: the bytes it sends for changes of the page, the CP437
// glyphs, the two colour modes, and never a control byte from the page.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/render.h"
#include "page/cp437.h"
#include "recorded_frames.h"
#include "page/safe_glyphs.h"
#include "support/render_model.h"

namespace vorn {
namespace {

Display fullPage(Cell fill) {
  Display d;
  d.page.fill(fill);
  d.fullScreen = true;
  d.shapeStart = 50;  // hidden, as the program keeps it full-screen
  d.shapeEnd = 50;
  return d;
}

// Code points of a UTF-8 string; -1 for a malformed byte.
std::u32string codePoints(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

TEST(Cp437, GlyphsOfTheControlRangeAndTheBlanks) {
  const std::pair<std::uint8_t, const char*> known[] = {
      {1, "☺"}, {3, "♥"}, {7, "•"}, {10, "◙"}, {13, "♪"}, {16, "►"}, {27, "←"}, {127, "⌂"},
      {'A', "A"}, {0x84, "ä"}, {0xB0, "░"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"},
      {0, " "}, {32, " "}, {255, " "}};
  for (auto [b, g] : known) EXPECT_EQ(cp437::glyph(b), g) << int(b);
  EXPECT_EQ(cp437::toUnicode(255), U'\u00A0');
}

TEST(Cp437, NoGlyphIsAControlCharacterAndEachMapsBack) {
  for (int b = 0; b < 256; ++b) {
    const std::u32string cps = codePoints(std::string(cp437::glyph(static_cast<std::uint8_t>(b))));
    ASSERT_EQ(cps.size(), 1u) << b;
    const char32_t cp = cps[0];
    EXPECT_TRUE(cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) << b;
    if (b != 0 && b != 255) {
      EXPECT_EQ(cp437::fromUnicode(cp), b) << b;
    }
  }
  EXPECT_EQ(cp437::fromUnicode(U'\u20AC'), -1);  // the euro sign is not in CP437
}

// Every control byte in the output belongs to a cursor move or an escape
// sequence of the renderer's own small set.
void expectOnlyOwnControls(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == '\r' || c == '\n' || c == '\b') continue;
    if (c == 0x1B) {
      ASSERT_LT(i + 1, out.size());
      ASSERT_EQ(out[i + 1], '[') << "at " << i;
      std::size_t j = i + 2;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' || out[j] == '?' || out[j] == ' ')) ++j;
      ASSERT_LT(j, out.size());
      ASSERT_NE(std::string("ABCDHJKmhlq").find(out[j]), std::string::npos) << "final " << out[j];
      i = j;
      continue;
    }
    ASSERT_FALSE(c < 0x20 || c == 0x7F) << "control byte " << int(c) << " at " << i;
  }
}

TEST(Renderer, NoPageByteReachesTheTerminalAsAControl) {
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "full-screen" : "inline");
    Display d = fullPage(Cell{' ', 7});
    d.fullScreen = full;
    for (int i = 0; i < kCellCount; ++i)
      d.page.setCellAt(i, Cell{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 7 % 256 | 0x10)});
    Renderer r;
    const std::string out = r.render(d);
    expectOnlyOwnControls(out);
    // Strip the sequences: the text left is the page's glyphs, 2000 of them.
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] == 0x1B) {
        while (!std::isalpha(static_cast<unsigned char>(out[i])) || out[i] == '[') ++i;
      } else if (out[i] != '\r' && out[i] != '\n' && out[i] != '\b') {
        text += out[i];
      }
    }
    EXPECT_EQ(codePoints(text).size(), static_cast<std::size_t>(kCellCount));
  }
}

TEST(Renderer, OneChangedCellCostsOneMoveAtMostOneColourAndItsGlyph) {
  struct Case {
    const char* name;
    ColourMode mode;
    int x, y;
    Cell cell;
    std::string bytes;
  };
  const Case cases[] = {
      {"same colour", ColourMode::Ansi16, 20, 10, Cell{'X', 0x17}, "\x1b[10;20HX"},
      {"new colours", ColourMode::Ansi16, 20, 10, Cell{'X', 0x4E}, "\x1b[10;20H\x1b[93;41mX"},
      {"24-bit", ColourMode::TrueColour, 20, 10, Cell{'X', 0x4E}, "\x1b[10;20H\x1b[38;2;255;255;85;48;2;170;0;0mX"},
      {"256 colours", ColourMode::Ansi256, 20, 10, Cell{'X', 0x4E}, "\x1b[10;20H\x1b[38;5;227;48;5;124mX"},
      {"a blank's foreground", ColourMode::Ansi16, 20, 10, Cell{' ', 0x1E}, "\x1b[10;20H "},
      {"a full block's background", ColourMode::Ansi16, 20, 10, Cell{0xDB, 0x47}, "\x1b[10;20H\xe2\x96\x88"},
      {"blinking", ColourMode::Ansi16, 1, 1, Cell{3, 0x97}, "\x1b[H\x1b[5m\xe2\x99\xa5"},
      {"column 1", ColourMode::Ansi16, 1, 7, Cell{0xDB, 0x07}, "\x1b[7H\xe2\x96\x88"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(RenderOptions{c.mode, true});
    Display d = fullPage(Cell{'.', 0x17});
    r.render(d);
    d.page.setCell(c.x, c.y, c.cell);
    EXPECT_EQ(r.render(d), c.bytes);
    EXPECT_EQ(r.render(d), "") << "nothing changed since";
  }
}

TEST(Renderer, NeighbouringChangesShareMovesAndColours) {
  Renderer r;
  Display d = fullPage(Cell{' ', 7});
  r.render(d);
  // Two cells in a row: one move, one colour.
  d.page.setCell(5, 3, Cell{'a', 0x0E});
  d.page.setCell(6, 3, Cell{'b', 0x0E});
  EXPECT_EQ(r.render(d), "\x1b[3;5H\x1b[93ma" "b");
  // One unchanged cell between two changes in the pen in use: written again
  // rather than stepped over.
  d.page.setCell(9, 3, Cell{'.', 0x0E});
  EXPECT_EQ(r.render(d), "  .") << "blanks fit any foreground";
  d.page.setCell(7, 3, Cell{'c', 0x0E});
  d.page.setCell(8, 3, Cell{'d', 0x0E});
  d.page.setCell(10, 3, Cell{'e', 0x0E});
  EXPECT_EQ(r.render(d), "\b\b\bcd.e");
  // In another pen the cell in between is stepped over.
  d.page.setCell(12, 3, Cell{'+', 0x0F});
  EXPECT_EQ(r.render(d), " \x1b[97m+");
  d.page.setCell(11, 3, Cell{'g', 0x0E});
  d.page.setCell(13, 3, Cell{'g', 0x0E});
  EXPECT_EQ(r.render(d), "\b\b\x1b[93mg\x1b[Cg");
  // Straight down one row: a line feed.
  d.page.setCell(14, 4, Cell{'f', 0x0E});
  EXPECT_EQ(r.render(d), "\nf");
}

TEST(Renderer, ColourModes) {
  // PC colour order to ANSI's: blue and red, cyan and brown swap places.
  const int ansiFg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int ansiBg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      const auto attr = static_cast<std::uint8_t>(bg << 4 | fg);
      for (ColourMode mode : {ColourMode::Ansi16, ColourMode::TrueColour}) {
        Renderer r(RenderOptions{mode, true});
        const std::string out = r.render(fullPage(Cell{'x', attr}));
        std::string want;
        if (mode == ColourMode::Ansi16) {
          want = "\x1b[" + std::to_string(ansiFg[fg]) + ";" + std::to_string(ansiBg[bg]) + "m";
        } else {
          auto rgb = [](std::uint32_t c) {
            return std::to_string(c >> 16) + ";" + std::to_string((c >> 8) & 0xFF) + ";" + std::to_string(c & 0xFF);
          };
          want = "\x1b[38;2;" + rgb(vga::kColours[fg]) + ";48;2;" + rgb(vga::kColours[bg]) + "m";
        }
        EXPECT_NE(out.find(want), std::string::npos) << "attr " << int(attr);
        // The whole page in one colour: the reset before the clear and this.
        EXPECT_EQ(std::count(out.begin(), out.end(), 'm'), 2) << "attr " << int(attr);
      }
    }
  }
}

TEST(Renderer, InlineTextUsesTheUsersColoursAndRelativeMovesOnly) {
  Renderer r;
  Display d;
  d.page.fill(Cell{' ', 7});
  const std::string hello = "Hello";
  for (std::size_t i = 0; i < hello.size(); ++i) d.page.setCell(static_cast<int>(i) + 1, 1, Cell{static_cast<std::uint8_t>(hello[i]), 7});
  d.page.setCell(1, 3, Cell{'G', 0x02});
  d.cursorX = 2;
  d.cursorY = 3;
  const std::string out = r.render(d);
  // Light grey on black is the default pen; green on black a foreground only.
  EXPECT_EQ(out, "\x1b[0m\x1b[KHello\r\n\x1b[K\r\n\x1b[K\x1b[32mG\x1b[3 q\x1b[?25h");
  // The cursor moves up inline without absolute addressing.
  d.cursorX = 1;
  d.cursorY = 1;
  EXPECT_EQ(r.render(d), "\x1b[2A\b");
  expectOnlyOwnControls(out);
}

// A terminal that reflows its lines on a resize (tmux, VTE, kitty) keeps the
// cursor no further than one column past what was written on its line.
// Inline, the renderer therefore never steps the cursor over cells it never
// wrote: the typewriter's head, whose front is a blank, and the field after
// the question's trailing blank stay where the terminal would keep them.
TEST(Renderer, InlineTheCursorNeverStandsPastWhatTheLineHolds) {
  Renderer r;
  const std::string s = "Do you wear sportshoes (Y/N) ? ";
  const int n = static_cast<int>(s.size());
  const std::uint8_t head[4] = {1, 9, 11, 15};
  int col = 1, row = 1;
  std::array<int, 26> written{};
  auto feed = [&](const std::string& out) {
    for (std::size_t i = 0; i < out.size();) {
      const auto b = static_cast<unsigned char>(out[i]);
      if (b == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7e)) ++j;
        const std::string params = out.substr(i + 2, j - i - 2);
        const int count = params.empty() || params[0] == '?' ? 1 : std::max(1, std::atoi(params.c_str()));
        switch (out[j]) {
          case 'C': col += count; break;
          case 'D': col = std::max(1, col - count); break;
          case 'A': row -= count; break;
          case 'B': row += count; break;
          default: break;  // colours, erase, cursor modes
        }
        i = j + 1;
      } else if (b == '\b') {
        col = std::max(1, col - 1);
        ++i;
      } else if (b == '\r') {
        col = 1;
        ++i;
      } else if (b == '\n') {
        ++row;
        ++i;
      } else {
        written[static_cast<std::size_t>(row)] = std::max(written[static_cast<std::size_t>(row)], col);
        ++col;
        i += b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      }
    }
  };
  Display d;
  d.page.fill(Cell{' ', 7});
  for (int step = 1; step <= n; ++step) {
    for (int k = 0; k < 4 && step + k <= n; ++k)
      d.page.setCell(step + k, 1, Cell{static_cast<std::uint8_t>(s[static_cast<std::size_t>(step + k - 1)]), head[k]});
    d.cursorX = std::min(step + 3, n) + 1;  // as the pause finds it, before the step back
    d.cursorY = 1;
    feed(r.render(d));
    EXPECT_LE(col, written[1] + 1) << "step " << step;
  }
  // The answer field after the trailing blank.
  d.page.setCell(n + 1, 1, Cell{' ', 0x3F});
  feed(r.render(d));
  EXPECT_EQ(col, n + 1);
  EXPECT_LE(col, written[1] + 1);
}

// Inline on a terminal that erases in the pen's colour, a blank row on red
// is erased in red; the blanks that later fill the line up to a changed cell
// must be red too, not the default colour.
TEST(Renderer, InlineBlanksErasedInAColourStayThatColour) {
  RenderOptions o;
  o.backgroundErase = true;
  render_model::Setup setup{o};
  render_model::Terminal t(80, 25, false, false, true);
  Renderer r(o);
  Display d;
  d.page.fill(Cell{' ', 0x40});
  t.feed(r.render(d));
  EXPECT_NO_THROW(render_model::expectPage(t, d, setup, r, 1));
  for (int x : {35, 36, 37}) d.page.setCell(x, 10, Cell{'*', 0x4E});
  const std::string out = r.render(d);
  t.feed(out);
  EXPECT_NO_THROW(render_model::expectPage(t, d, setup, r, 1)) << out;
}

// Inputs on which the renderer's fuzzer (fuzz/render_fuzz.cpp) once failed,
// replayed through its own run: the model must find nothing wrong.
TEST(RenderRuns, InputsTheFuzzerFailedOn) {
  struct Input {
    const char* fault;
    std::vector<std::uint8_t> bytes;
  };
  const Input inputs[] = {
      {"inline, a row erased in cyan, then default-colour blanks up to a changed cell",
       {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x21, 0xff, 0xb3, 0x04, 0xb3, 0xff, 0xff, 0xff, 0xff, 0x5d, 0xba}},
  };
  for (const Input& in : inputs)
    EXPECT_EQ(render_model::runRender(in.bytes.data(), in.bytes.size()), "") << in.fault;
}

TEST(Renderer, TakingAndGivingBackTheScreen) {
  Renderer r;
  Display d;
  d.page.fill(Cell{' ', 7});
  d.page.setCell(1, 1, Cell{'Q', 1});
  d.cursorX = 1;
  d.cursorY = 2;
  r.render(d);
  const ScreenImage inlinePage = d.page;

  d.fullScreen = true;
  d.shapeStart = 50;
  d.page.fill(Cell{' ', 14});
  std::string out = r.render(d);
  EXPECT_EQ(out.rfind("\x1b[?1049h", 0), 0u) << testing::PrintToString(out);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
  EXPECT_TRUE(r.alternateScreen());

  // Back inline with the page as it was: nothing to draw but the cursor.
  d.fullScreen = false;
  d.page = inlinePage;
  d.shapeStart = 6;
  out = r.render(d);
  EXPECT_EQ(out.rfind("\x1b[?1049l", 0), 0u) << testing::PrintToString(out);
  EXPECT_EQ(out.find('Q'), std::string::npos);
  EXPECT_FALSE(r.alternateScreen());

  // Given back at the end: a fresh line, default pen, visible cursor in the
  // terminal's own shape.
  d.cursorX = 5;
  out = r.leave(d, false);
  EXPECT_NE(out.find("\r\n"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 11), "\x1b[?25h\x1b[0 q");
}

TEST(Renderer, CtrlBreakFullScreenIsShownBelowTheInlineLines) {
  Renderer r;
  Display d;
  d.page.fill(Cell{' ', 7});
  d.page.setCell(1, 1, Cell{'Q', 7});
  d.cursorX = 2;
  r.render(d);
  d.fullScreen = true;
  r.render(d);
  const std::string out = r.leave(d, true);
  EXPECT_EQ(out.rfind("\x1b[?1049l", 0), 0u);
  EXPECT_NE(out.find("\r\n^C\r\n"), std::string::npos) << testing::PrintToString(out);
  EXPECT_EQ(r.emergencyRestore().find("1049"), std::string::npos) << "the normal screen is back";
}

// Inline, "Q?" in blue and the answer "Y" in white on cyan; the cursor after it.
Display answeredQuestion() {
  Display d;
  d.page.fill(Cell{' ', 7});
  d.page.setCell(1, 1, Cell{'Q', 0x01});
  d.page.setCell(2, 1, Cell{'?', 0x01});
  d.page.setCell(4, 1, Cell{'Y', 0x3F});
  d.cursorX = 5;
  d.cursorY = 1;
  return d;
}

TEST(Renderer, WithoutAnAlternateScreenTheScreenIsClearedAndTheInlineLinesDrawnAgain) {
  const RenderOptions console{ColourMode::Ansi16, false, false};
  const std::string inlineAgain = "\x1b[0m\x1b[2J\x1b[H\x1b[34mQ? \x1b[97;46mY";
  {
    SCOPED_TRACE("entering and leaving");
    Renderer r(console);
    const Display question = answeredQuestion();
    r.render(question);
    std::string out = r.render(fullPage(Cell{'F', 0x1E}));
    EXPECT_EQ(out.find("1049"), std::string::npos);
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u) << testing::PrintToString(out);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'F'), kCellCount);
    EXPECT_TRUE(r.fullScreen());
    EXPECT_FALSE(r.alternateScreen());

    // Back inline: cleared, the inline line from the top, the cursor where
    // the question left it.
    out = r.render(question);
    EXPECT_EQ(out, inlineAgain + "\x1b[?25h");
    EXPECT_FALSE(r.fullScreen());
    // Inline output then goes on below it, with relative moves.
    Display farewell = question;
    farewell.page.setCell(1, 2, Cell{'T', 0x02});
    farewell.cursorX = 1;
    farewell.cursorY = 3;
    EXPECT_EQ(r.render(farewell), "\x1b[0m\r\n\x1b[K\x1b[32mT\x1b[0m\r\n\x1b[K");
  }
  {
    SCOPED_TRACE("Ctrl-Break and an emergency full-screen");
    Renderer r(console);
    r.render(answeredQuestion());
    r.render(fullPage(Cell{'F', 0x1E}));
    const std::string given = inlineAgain + "\x1b[0m\r\n";
    // A signal: the same, below the inline lines, with the cursor shown.
    EXPECT_EQ(r.emergencyRestore(), given + "\x1b[?25h");
    // No room for the lines: the screen is only cleared.
    EXPECT_EQ(r.emergencyRestore(32), "\x1b[0m\x1b[2J\x1b[H\x1b[?25h");
    EXPECT_EQ(r.leave(fullPage(Cell{'F', 0x1E}), true), given + "^C\r\n\x1b[?25h");
    EXPECT_EQ(r.emergencyRestore().find("2J"), std::string::npos) << "inline again: nothing to clear";
  }
}

TEST(Renderer, ATooSmallTerminalGetsANoticeThenTheWholePage) {
  Renderer r;
  Display d = fullPage(Cell{'v', 0x1F});
  r.render(d);
  r.setTerminalSize(79, 25);
  std::string out = r.render(d);
  EXPECT_NE(out.find("VORNAPP needs a terminal of 80x25."), std::string::npos);
  EXPECT_NE(out.find("This one is 79x25."), std::string::npos);
  EXPECT_NE(out.find("It goes on as soon as the window is 80x25."), std::string::npos);
  EXPECT_NE(out.find("Press Ctrl-C to quit."), std::string::npos);
  EXPECT_EQ(out.find('v'), std::string::npos);
  EXPECT_EQ(r.render(d), "") << "the notice stays as it is";
  r.setTerminalSize(120, 40);
  out = r.render(d);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'v'), kCellCount);
}

RenderOptions bbsOptions(GlyphEncoding glyphs) {
  RenderOptions o;
  o.ansiBbs = true;
  o.glyphs = glyphs;
  return o;
}

// The output with its escape sequences taken out.
std::string textOf(const std::string& out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == 0x1B) {
      ++i;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E && out[i] != '[')) ++i;
    } else {
      text += out[i];
    }
  }
  return text;
}

TEST(AnsiBbs, RawCp437WithSafeGlyphsForTheControlBytes) {
  Renderer r(bbsOptions(GlyphEncoding::Cp437));
  Display d = fullPage(Cell{' ', 7});
  for (int i = 0; i < 256; ++i) d.page.setCellAt(i, Cell{static_cast<std::uint8_t>(i), 0x1F});
  const std::string text = textOf(r.render(d));
  ASSERT_EQ(text.size(), 256u) << "one byte a cell";
  for (int i = 0; i < 256; ++i) {
    const auto got = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
    EXPECT_EQ(got, safeGlyph(static_cast<std::uint8_t>(i))) << i;
    for (int control : {0, 7, 8, 9, 10, 12, 13, 26, 27}) EXPECT_NE(got, control) << i;
  }
  EXPECT_EQ(static_cast<std::uint8_t>(text[255]), 255) << "255 goes raw";
  // In UTF-8 the same substitutions, as glyphs.
  Renderer u(bbsOptions(GlyphEncoding::Utf8));
  const std::u32string cps = codePoints(textOf(u.render(d)));
  ASSERT_EQ(cps.size(), 256u);
  EXPECT_EQ(cps[7], cp437::toUnicode(249));
  EXPECT_EQ(cps[27], cp437::toUnicode(17));
  EXPECT_EQ(cps[65], U'A');
}

TEST(AnsiBbs, BrightForegroundsByBoldBlinkByBlinkAndOneScreen) {
  Renderer r(bbsOptions(GlyphEncoding::Cp437));
  Display inl;
  inl.page.fill(Cell{' ', 7});
  inl.page.setCell(1, 1, Cell{'Q', 0x0E});
  inl.cursorX = 3;
  std::string out = r.render(inl);
  // Drawn from the top of the cleared screen, wrap off first.
  EXPECT_EQ(out, "\x1b[?7l\x1b[0m\x1b[2J\x1b[H\x1b[1;33mQ\x1b[C\x1b[?25h");
  Display full = fullPage(Cell{'x', 0x9C});  // bright red on blue, blinking
  out = r.render(full);
  EXPECT_NE(out.find("\x1b[31;44;5m"), std::string::npos) << "still bold from the yellow" << testing::PrintToString(out);
  EXPECT_EQ(out.find("1049"), std::string::npos);
  full.page.fill(Cell{'y', 0x14});  // red on blue: bold and blink off by a reset
  out = r.render(full);
  EXPECT_NE(out.find("\x1b[0;31;44m"), std::string::npos) << testing::PrintToString(out);
  out = r.leave(full, true);
  EXPECT_EQ(out, "\x1b[0m\x1b[25H\r\n^C\r\n\x1b[?25h\x1b[?7h");

  // A client too small for the page: the notice, inline too, then the page
  // from the top once the client is large enough.
  Renderer small(bbsOptions(GlyphEncoding::Cp437));
  small.setTerminalSize(80, 24);
  out = small.render(inl);
  EXPECT_NE(out.find("VORNAPP needs a terminal of 80x25."), std::string::npos);
  EXPECT_EQ(out.find('Q'), std::string::npos);
  small.setTerminalSize(80, 25);
  out = small.render(inl);
  EXPECT_NE(out.find("\x1b[2J\x1b[H\x1b[1;33mQ"), std::string::npos) << testing::PrintToString(out);
  EXPECT_EQ(r.emergencyRestore(), "\x1b[0m\x1b[?25h\r\n") << "given back already";
}

// What an output does: its line inserts and deletes, scroll regions set,
// and glyphs written.
struct Effects {
  int lineOps = 0;
  int regions = 0;
  std::size_t glyphs = 0;
};

Effects effectsOf(const std::string& out) {
  Effects e;
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == 0x1B) {
      std::size_t j = i + 2;
      while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
      if (out[j] == 'L' || out[j] == 'M') ++e.lineOps;
      if (out[j] == 'r' && j > i + 2) ++e.regions;
      i = j;
    } else if (out[i] != '\r' && out[i] != '\n' && out[i] != '\b') {
      text += out[i];
    }
  }
  e.glyphs = codePoints(text).size();
  return e;
}

// Every row different: row y is its letter in a colour of its own.
Display stripes() {
  Display d = fullPage(Cell{' ', 7});
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x)
      d.page.setCell(x, y, Cell{static_cast<std::uint8_t>('A' + y - 1 + (x % 3)), static_cast<std::uint8_t>(y % 7 + 1)});
  return d;
}

std::vector<RenderOptions> moveOptions() {
  std::vector<RenderOptions> all;
  for (ColourMode mode : {ColourMode::Ansi16, ColourMode::TrueColour})
    for (bool bce : {false, true}) {
      RenderOptions o;
      o.colour = mode;
      o.backgroundErase = bce;
      all.push_back(o);
    }
  all.push_back(bbsOptions(GlyphEncoding::Cp437));
  return all;
}

TEST(LineMoves, ACurtainFrameIsOneLineMoveAndTheNewRow) {
  for (const RenderOptions& o : moveOptions()) {
    for (const frames::Effect& e : frames::curtains()) {
      SCOPED_TRACE(e.name + (o.ansiBbs ? ", ANSI-BBS" : o.backgroundErase ? ", bce" : ""));
      Renderer r(o);
      r.render(e.start);
      int moved = 0;
      for (std::size_t i = 0; i < e.frames.size(); ++i) {
        const Effects fx = effectsOf(r.render(e.frames[i]));
        EXPECT_LE(fx.lineOps, 1) << "frame " << i;
        EXPECT_EQ(fx.regions, 0) << "the curtains reach the bottom row: no region needed";
        EXPECT_LE(fx.glyphs, static_cast<std::size_t>(kColumns)) << "frame " << i;
        moved += fx.lineOps;
      }
      EXPECT_GT(moved, static_cast<int>(e.frames.size()) / 2);
    }
  }
}

TEST(LineMoves, APageShiftedByKRowsIsOneMove) {
  for (const RenderOptions& o : moveOptions()) {
    for (int k : {1, 2, 5, 12, 24, -1, -3, -12, -24}) {
      SCOPED_TRACE(k);
      Renderer r(o);
      const Display before = stripes();
      r.render(before);
      Display after = fullPage(Cell{'~', 0x1E});
      for (int y = 1; y <= kRows; ++y)
        if (y + k >= 1 && y + k <= kRows)
          for (int x = 1; x <= kColumns; ++x) after.page.setCell(x, y, before.page.cell(x, y + k));
      const Effects fx = effectsOf(r.render(after));
      EXPECT_EQ(fx.lineOps, 1);
      EXPECT_LE(fx.glyphs, static_cast<std::size_t>(kColumns * std::abs(k))) << "only the rows brought in";
    }
  }
}

TEST(LineMoves, NeverWhereRedrawingIsCheaper) {
  for (const RenderOptions& o : moveOptions()) {
    {
      SCOPED_TRACE("one row copied onto its neighbour");
      Renderer r(o);
      Display d = stripes();
      r.render(d);
      for (int x = 1; x <= kColumns; ++x) d.page.setCell(x, 10, d.page.cell(x, 11));
      const Effects fx = effectsOf(r.render(d));
      EXPECT_EQ(fx.lineOps, 0);
      EXPECT_EQ(fx.regions, 0);
    }
    {
      SCOPED_TRACE("a few cells of a row that equals another");
      Renderer r(o);
      Display d = stripes();
      r.render(d);
      for (int x = 1; x <= kColumns; ++x) d.page.setCell(x, 12, d.page.cell(x, 13));
      r.render(d);
      d.page.setCell(40, 12, Cell{'#', 0x4F});
      r.render(d);
      d.page.setCell(40, 12, d.page.cell(40, 13));
      EXPECT_EQ(effectsOf(r.render(d)).lineOps, 0);
    }
    // Over the recorded effects, moves never cost more than drawing alone.
    auto effects = frames::curtains();
    effects.push_back(frames::dissolve());
    for (const frames::Effect& e : effects) {
      SCOPED_TRACE(e.name);
      RenderOptions plain = o;
      plain.scrollRegions = false;
      plain.ansiBbs = false;
      plain.glyphs = o.glyphs;
      if (o.ansiBbs) continue;  // the profile always may move lines
      Renderer withMoves(o), without(plain);
      withMoves.render(e.start);
      without.render(e.start);
      std::size_t a = 0, b = 0;
      for (const Display& d : e.frames) {
        a += withMoves.render(d).size();
        b += without.render(d).size();
      }
      EXPECT_LE(a, b);
    }
  }
}

// What the screen shows decides, not what the page asks: rows moved that
// look alike, blanks in another foreground, full blocks on another
// background, the blank glyphs 0, 32 and 255, and a hidden cursor moved
// send nothing at all.
TEST(LineMoves, AFrameThatChangesNothingVisibleSendsNothing) {
  struct Case {
    const char* name;
    std::function<Cell(int x, int y)> before, after;
  };
  const Case cases[] = {
      {"blank rows in other foregrounds, moved down three rows",
       [](int, int y) { return Cell{' ', static_cast<std::uint8_t>(0x10 | (y % 8))}; },
       [](int, int y) { return Cell{' ', static_cast<std::uint8_t>(0x10 | ((y + 3) % 8))}; }},
      {"full-block rows on other backgrounds, moved up a row",
       [](int x, int y) { return Cell{219, static_cast<std::uint8_t>((x % 3 + 1) | ((y % 8) << 4))}; },
       [](int x, int y) { return Cell{219, static_cast<std::uint8_t>((x % 3 + 1) | (((y + 1) % 8) << 4))}; }},
      {"the three blank glyphs exchanged",
       [](int x, int y) { return Cell{static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : (x + y) % 3 == 1 ? 32 : 255), 0x1E}; },
       [](int x, int y) { return Cell{static_cast<std::uint8_t>((x + y) % 3 == 1 ? 0 : (x + y) % 3 == 2 ? 32 : 255), 0x1E}; }},
  };
  std::vector<RenderOptions> setups = moveOptions();
  RenderOptions rep;
  rep.colour = ColourMode::Ansi256;
  rep.backgroundErase = true;
  rep.repeatGlyphs = true;
  setups.push_back(rep);
  for (const RenderOptions& o : setups) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (o.ansiBbs ? ", ANSI-BBS" : o.repeatGlyphs ? ", REP" : ""));
      if (o.ansiBbs && std::string(c.name).find("blank glyphs") != std::string::npos) continue;  // 255 is a glyph of its own there
      Renderer r(o);
      Display d = fullPage(Cell{' ', 7});
      for (int y = 1; y <= kRows; ++y)
        for (int x = 1; x <= kColumns; ++x) d.page.setCell(x, y, c.before(x, y));
      r.render(d);
      for (int y = 1; y <= kRows; ++y)
        for (int x = 1; x <= kColumns; ++x) d.page.setCell(x, y, c.after(x, y));
      d.cursorX = 40;
      d.cursorY = 12;
      EXPECT_EQ(r.render(d), "");
    }
  }
}

TEST(ColourModes, EachVgaColourIsItsNearestOfTheXtermCubeAndGreyRamp) {
  for (int c = 0; c < 16; ++c) EXPECT_EQ(xtermIndexOf(c), vga::nearestXterm(c)) << "VGA colour " << c;
  Renderer r(RenderOptions{ColourMode::Ansi256});
  const std::string out = r.render(fullPage(Cell{'x', 0x4E}));
  EXPECT_NE(out.find("38;5;227;48;5;124m"), std::string::npos);
}

// The cursor in the program's underline, inline; then the page full-screen.
Display inlineWithCursor() {
  Display d;
  d.page.fill(Cell{' ', 7});
  d.page.setCell(1, 1, Cell{'Q', 0x01});
  d.cursorX = 3;
  return d;
}

TEST(Renderer, WhatItChangedIsGivenBackWhateverItForgot) {
  struct Case {
    const char* name;
    bool fullScreen;          // the page is full-screen when the end comes
    int forgets;              // 0 none, 1 forget() (continued after a stop), 2 suspend and resume
  };
  const Case cases[] = {{"inline", false, 0},          {"inline, forgotten", false, 1},
                        {"inline, resumed", false, 2}, {"full-screen", true, 0},
                        {"full-screen, forgotten", true, 1}, {"full-screen, resumed", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r;
    const Display inl = inlineWithCursor();
    ASSERT_NE(r.render(inl).find("\x1b[3 q"), std::string::npos);
    Display full = stripes();
    if (c.forgets == 1) r.forget();
    if (c.forgets == 2) {
      r.suspend(inl);
      r.resume();
      r.render(inl);
    }
    if (c.fullScreen) {
      // Centred in a larger terminal, a band of rows moved far is moved in
      // a scroll region, which an interrupted write could leave set.
      r.setTerminalSize(120, 40);
      r.render(full);
      Display shifted = full;
      for (int y = 3; y <= 22; ++y)
        for (int x = 1; x <= kColumns; ++x)
          shifted.page.setCell(x, y, y <= 12 ? full.page.cell(x, y + 10) : Cell{'*', 0x4E});
      const std::string moved = r.render(shifted);
      ASSERT_NE(moved.find("\x1b[10;29r"), std::string::npos) << testing::PrintToString(moved);
      ASSERT_NE(moved.find("\x1b[r"), std::string::npos) << "given back at once";
      if (c.forgets == 1) r.forget();
    }
    for (const std::string& end : {r.emergencyRestore(), r.leave(c.fullScreen ? full : inl, false)}) {
      EXPECT_NE(end.find("\x1b[0m"), std::string::npos) << testing::PrintToString(end);
      EXPECT_NE(end.find("\x1b[?25h"), std::string::npos) << testing::PrintToString(end);
      EXPECT_NE(end.find("\x1b[0 q"), std::string::npos) << testing::PrintToString(end);
      if (c.fullScreen) {
        const std::size_t normal = end.find("\x1b[?1049l");
        EXPECT_NE(normal, std::string::npos);
        EXPECT_LT(end.find("\x1b[r"), normal) << "the region given back on the screen that has it";
      }
    }
  }
  // The ANSI-BBS profile's margins, after the client's screen was forgotten.
  Renderer bbs(bbsOptions(GlyphEncoding::Cp437));
  bbs.render(inlineWithCursor());
  bbs.forget();
  EXPECT_NE(bbs.emergencyRestore().find("\x1b[?7h"), std::string::npos);
  const std::string end = bbs.leave(inlineWithCursor(), false);
  EXPECT_EQ(end.substr(end.size() - 11), "\x1b[?25h\x1b[?7h");
}

}  // namespace
}  // namespace vorn
