// A strict model of a terminal that reads the renderer's output, and the
// random runs that the renderer's fuzzer plays against it. Runs of displays
// (inline and full-screen, cells, moved bands of rows, scrolls, cursor
// shapes, forgetting, suspensions, a too-small terminal) in every set of
// options are rendered, and every string is read by the model: only
// well-formed sequences of the renderer's set, no byte of the page arriving
// as a control character, and after each frame the modelled screen shows
// the wanted page cell for cell. The strings that end a run (leave, suspend,
// an emergency restore) leave the normal screen, a visible cursor in the
// default shape, the default pen, no scroll region, and automatic margins
// on.
//
// fuzz/render_fuzz.cpp feeds runRender random bytes; the unit tests replay
// the inputs it once failed on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render.h"
#include "platform/sequences.h"
#include "page/cp437.h"
#include "page/safe_glyphs.h"
#include "support/vga_colours.h"

namespace vorn::render_model {

// What the model found wrong: its message says where.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throwing lets a check anywhere in the parser end the whole run; runRender turns the message into
// its result. Since this never returns, callers such as utf8 need no value or exit path after it.
[[noreturn]] inline void fail(const std::string& why) { throw Fault(why); }

// The run's choices, taken from the input bytes as libFuzzer's
// FuzzedDataProvider takes them (integers from the end, little by little),
// so that an input the fuzzer saved replays the same run here.
class ByteSource {
 public:
  // The bytes are borrowed, not copied, so they must outlive the source.
  ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t remaining_bytes() const { return size_; }
  // min..max; as many bytes as the range needs, at most four.
  int ConsumeIntegralInRange(int min, int max) {
    // Worked out in 64 bits, so that max - min cannot overflow an int.
    const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    std::uint64_t result = 0;
    // One byte is taken from the end for each 8 bits of the range: 0..7 costs one byte, 0..300
    // costs two, and min == max costs none. Once the input is used up the result stays 0, so every
    // later choice is its minimum.
    for (int offset = 0; offset < 32 && (range >> offset) > 0 && size_ != 0; offset += 8)
      result = (result << 8) | data_[--size_];
    // The remainder folds the bytes into the range: for 0..7 a last byte of 29 gives 29 % 8 = 5.
    if (range != UINT64_MAX) result %= range + 1;
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(result));
  }
  template <typename T>
  T ConsumeIntegral() {
    // A template only so that calls are spelt as with FuzzedDataProvider; another type fails to
    // compile instead of being cut to a byte.
    static_assert(std::is_same_v<T, std::uint8_t>, "bytes only");
    return static_cast<std::uint8_t>(ConsumeIntegralInRange(0, 255));
  }
  // Costs a whole byte, of which only the lowest bit counts.
  bool ConsumeBool() { return (ConsumeIntegral<std::uint8_t>() & 1) != 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// PC colours have blue in bit 0 and red in bit 2, ANSI colours the other way round, so the table
// swaps those two bits: PC 1 (blue) is ANSI 4, PC 3 (cyan) is ANSI 6, and 0, 2, 5 and 7 stay.
inline constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A colour as the terminal holds it: -1 default, 0-15 the ANSI colours,
// 0x100 + index of the 256, 0x1000000 + rgb.
struct Colour {
  // The number ranges do not overlap, so comparing v alone also tells the kinds apart: ANSI 7 and
  // index 7 of the 256 (0x107) are different colours here.
  int v = -1;
  bool operator==(const Colour&) const = default;
};

struct TermCell {
  char32_t ch = U' ';
  Colour fg, bg;
  bool blink = false;
  bool bold = false;
};

// What put stamps on each glyph it writes. A fresh Pen is the default pen, which is how SGR 0
// resets it.
struct Pen {
  Colour fg, bg;
  bool blink = false;
  bool bold = false;
};

// Keeps its state from one feed to the next, with rows and columns counted from 1. It holds
// everything by value, so a copy is an independent terminal: run tries the emergency restore on
// one without disturbing the real screen. Input outside the accepted set throws Fault, and what
// was read before it stays applied.
class Terminal {
 public:
  // rep: REP (ESC[Nb) is understood, right after a glyph only.
  Terminal(int w, int h, bool cp437, bool bbs, bool bce, bool rep = false)
      : w_(w), h_(h), cp437_(cp437), bbs_(bbs), bce_(bce), rep_(rep) {
    main_.assign(static_cast<std::size_t>(w * h), TermCell{});
    alt_ = main_;
    // The region starts as the whole screen, which is also what regionFull asks for.
    bottom_ = h;
  }

  // Each string must hold whole sequences and whole UTF-8 characters: one split over two calls is
  // a fault.
  void feed(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
      const auto b = static_cast<unsigned char>(s[i]);
      // The flag moves one item back before each item is read, and put sets it again. REP can thus
      // tell that the item just before it was a glyph; a CR or another sequence in between clears
      // it.
      glyphBefore_ = afterGlyph_;
      afterGlyph_ = false;
      if (b == 0x1B) {
        i = sequence(s, i);
      } else if (b == '\r') {
        col_ = 1;
        pending_ = false;
        ++i;
      } else if (b == '\n') {
        // Only the row changes; the column stays until a CR comes.
        lineFeed();
        ++i;
      } else if (b == '\b' && !bbs_) {
        // Stops at column 1. For a BBS client the byte falls through to the text branches, both of
        // which refuse it.
        if (col_ > 1) --col_;
        pending_ = false;
        ++i;
      } else if (cp437_) {
        // Raw CP437: what a BBS client takes as controls never comes raw.
        for (int c : {0, 7, 8, 9, 10, 12, 13, 27})
          if (b == c) fail("control byte " + std::to_string(b) + " in CP437 text");
        // The remaining bytes below 32 are glyphs in CP437 and are drawn as such.
        put(cp437::toUnicode(b));
        ++i;
      } else {
        i = utf8(s, i);
      }
    }
  }

  // Cells lie row by row: on a screen 80 wide, cell(1, 2) is index 80. The caller keeps x and y on
  // the screen, as nothing is checked here.
  const TermCell& cell(int x, int y) const { return screen()[static_cast<std::size_t>((y - 1) * w_ + (x - 1))]; }
  bool altActive() const { return altOn_; }
  bool cursorVisible() const { return visible_; }
  int shape() const { return shape_; }
  // An explicit light grey on black does not count as the default: only -1 does.
  bool penDefault() const { return pen_.fg.v == -1 && pen_.bg.v == -1 && !pen_.blink && !pen_.bold; }
  bool regionFull() const { return top_ == 1 && bottom_ == h_; }
  bool wrapOn() const { return wrap_; }
  int row() const { return row_; }
  int col() const { return col_; }
  // run takes the growth of this count to follow where the inline page has moved to.
  int scrolled = 0;  // lines scrolled off the top of the normal screen

  // Someone else wrote modes meanwhile (a stop and continue).
  void scrambleModes(int seed) {
    // The seed's low three bits pick an ANSI foreground, bit 3 bold and bit 4 the cursor: 26 gives
    // colour 2, bold, cursor visible. The renderer must have been told to forget first, or it
    // would rightly rely on the old modes.
    pen_.fg.v = seed % 8;
    pen_.bold = (seed & 8) != 0;
    visible_ = (seed & 16) != 0;
  }

 private:
  std::vector<TermCell>& screen() { return altOn_ ? alt_ : main_; }
  const std::vector<TermCell>& screen() const { return altOn_ ? alt_ : main_; }
  TermCell& at(int x, int y) { return screen()[static_cast<std::size_t>((y - 1) * w_ + (x - 1))]; }

  TermCell blank() const {
    TermCell c;
    // With background colour erase, a cleared cell takes the pen's background, otherwise the
    // default one. Its foreground, bold and blink are reset either way.
    if (bce_) c.bg = pen_.bg;
    return c;
  }

  void put(char32_t ch) {
    // The wrap is put off until the next glyph. On 80 columns a glyph in column 80 leaves the
    // cursor there with pending_ set, and the one after it lands in column 1 of the next row. The
    // bottom right cell can therefore be filled without scrolling the screen.
    if (pending_ && wrap_) {
      col_ = 1;
      lineFeed();
    }
    pending_ = false;
    lastGlyph_ = ch;
    afterGlyph_ = true;
    TermCell& c = at(col_, row_);
    c.ch = ch;
    c.fg = pen_.fg;
    c.bg = pen_.bg;
    c.blink = pen_.blink;
    c.bold = pen_.bold;
    if (col_ < w_) {
      ++col_;
    } else if (wrap_) {
      // Without automatic margins nothing is pending, and further glyphs overwrite the last
      // column.
      pending_ = true;
    }
  }

  void scrollUp(int top, int bottom, int n) {
    for (int k = 0; k < n; ++k) {
      // Counts only when the whole normal screen moves; the alternate screen and partial regions
      // push no line off the page's screen.
      if (!altOn_ && top == 1 && bottom == h_) ++scrolled;
      // Rows are copied from the top down, so each is read before it is overwritten; scrollDown
      // goes from the bottom up for the same reason.
      for (int y = top; y < bottom; ++y)
        for (int x = 1; x <= w_; ++x) at(x, y) = at(x, y + 1);
      for (int x = 1; x <= w_; ++x) at(x, bottom) = blank();
    }
  }

  void scrollDown(int top, int bottom, int n) {
    for (int k = 0; k < n; ++k) {
      for (int y = bottom; y > top; --y)
        for (int x = 1; x <= w_; ++x) at(x, y) = at(x, y - 1);
      for (int x = 1; x <= w_; ++x) at(x, top) = blank();
    }
  }

  void lineFeed() {
    pending_ = false;
    // Only the region's bottom row scrolls. Below the region the cursor moves down as usual and
    // stops at the last screen row.
    if (row_ == bottom_) {
      scrollUp(top_, bottom_, 1);
    } else if (row_ < h_) {
      ++row_;
    }
  }

  // Decodes one character of one to three bytes and returns the index after it; a four-byte lead
  // is refused. For example E2 96 88 builds 0x2, then 0x96, then U+2588.
  std::size_t utf8(const std::string& s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int n = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      n = 1;
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
      cp = b & 0x0F;
    } else {
      fail("malformed UTF-8");
    }
    if (i + static_cast<std::size_t>(n) > s.size()) fail("UTF-8 cut off");
    for (int k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) fail("malformed UTF-8");
      cp = (cp << 6) | (c & 0x3F);
    }
    // Checked after decoding, so that C1 controls (U+0080 to U+009F) arriving as two bytes are
    // caught as well as the plain ones.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) fail("control character U+" + std::to_string(cp) + " as text");
    put(cp);
    return i + static_cast<std::size_t>(n);
  }

  // ESC [ params final, of the renderer's set only.
  std::size_t sequence(const std::string& s, std::size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') fail("ESC without [");
    std::size_t j = i + 2;
    bool priv = false;
    if (j < s.size() && s[j] == '?') {
      priv = true;
      ++j;
    }
    std::vector<int> ps;
    std::string cur;
    bool any = false;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
      if (s[j] == ';') {
        // An empty parameter is kept as -1, so that "1;" gives {1, -1} and its position is not
        // lost.
        ps.push_back(cur.empty() ? -1 : std::stoi(cur));
        cur.clear();
      } else {
        // Holds a parameter to nine digits, which always fit the int that std::stoi returns.
        if (cur.size() > 8) fail("overlong parameter");
        cur += s[j];
      }
      any = true;
      ++j;
    }
    // Adds the last parameter, which no semicolon ends. With no parameter characters at all the
    // list stays empty, so ESC[m and ESC[;m remain distinct.
    if (any) ps.push_back(cur.empty() ? -1 : std::stoi(cur));
    bool space = false;
    if (j < s.size() && s[j] == ' ') {
      space = true;
      ++j;
    }
    if (j >= s.size()) fail("sequence cut off");
    const char f = s[j];
    // Missing, empty and zero parameters all take the default.
    auto p = [&](std::size_t k, int dflt) { return k < ps.size() && ps[k] > 0 ? ps[k] : dflt; };
    auto clampRow = [&](int r) { return std::max(1, std::min(h_, r)); };
    auto clampCol = [&](int c) { return std::max(1, std::min(w_, c)); };
    // The list gets the text between "ESC[" and the final byte, any "?" or space included.
    // Requests are passed as not allowed, so even the two a BBS client answers are a fault here.
    if (bbs_ && !seq::ansiBbs::allows(std::string_view(s).substr(i + 2, j - i - 2), f, false))
      fail("sequence outside the ANSI-BBS subset");
    if (space) {
      if (f != 'q' || ps.size() > 1) fail("unknown sequence with a space");
      // No parameter and 0 both mean the default shape, the one expectGivenBack wants.
      shape_ = ps.empty() ? 0 : std::max(0, ps[0]);
    } else if (priv) {
      if (ps.size() != 1 || (f != 'h' && f != 'l')) fail("unknown private sequence");
      const bool on = f == 'h';
      switch (ps[0]) {
        case 25: visible_ = on; break;
        case 7: wrap_ = on; break;
        case 1049:
          // Switching to the screen already in use keeps cursor and cells. A real entry saves the
          // cursor and clears the alternate cells; leaving brings the cursor back. Pen, region and
          // modes are shared by both screens.
          if (on && !altOn_) {
            savedRow_ = row_;
            savedCol_ = col_;
            altOn_ = true;
            alt_.assign(static_cast<std::size_t>(w_ * h_), TermCell{});
          } else if (!on && altOn_) {
            altOn_ = false;
            row_ = savedRow_;
            col_ = savedCol_;
          }
          pending_ = false;
          break;
        default: fail("unknown mode " + std::to_string(ps[0]));
      }
    } else {
      switch (f) {
        // Moves stop at the screen's edges, not at the scroll region's, and cancel a wrap that was
        // put off.
        case 'A': row_ = clampRow(row_ - p(0, 1)); pending_ = false; break;
        case 'B': row_ = clampRow(row_ + p(0, 1)); pending_ = false; break;
        case 'C': col_ = clampCol(col_ + p(0, 1)); pending_ = false; break;
        case 'D': col_ = clampCol(col_ - p(0, 1)); pending_ = false; break;
        case 'H':
          if (ps.size() > 2) fail("CUP with three parameters");
          row_ = clampRow(p(0, 1));
          col_ = clampCol(p(1, 1));
          pending_ = false;
          break;
        case 'J':
          // The cursor stays where it is, and no line counts as scrolled.
          if (ps.size() != 1 || ps[0] != 2) fail("only ED 2");
          for (int y = 1; y <= h_; ++y)
            for (int x = 1; x <= w_; ++x) at(x, y) = blank();
          break;
        case 'K':
          if (!ps.empty()) fail("only EL 0");
          // With a wrap pending the cursor is still in the last column, so this erases the glyph
          // just written there.
          for (int x = col_; x <= w_; ++x) at(x, row_) = blank();
          break;
        case 'L':
        case 'M':
          if (ps.size() > 1) fail("IL/DL with two parameters");
          if (row_ >= top_ && row_ <= bottom_) {
            // Outside the region the sequence moves no rows. Inside, the count is cut to the rows
            // from the cursor to the region's bottom: from row 20 with bottom 25, at most 6.
            const int n = std::min(p(0, 1), bottom_ - row_ + 1);
            if (f == 'L') scrollDown(row_, bottom_, n);
            else scrollUp(row_, bottom_, n);
            // scrollUp has just counted these lines because the band was the whole screen; taking
            // them back keeps the page's origin right.
            if (f == 'M' && row_ == 1 && bottom_ == h_ && !altOn_) scrolled -= n;  // not a scroll of the screen
          }
          col_ = 1;
          pending_ = false;
          break;
        case 'r': {
          const int t = p(0, 1), b = p(1, h_);
          // A region has at least two rows and ends on the screen. Setting one also sends the
          // cursor home, so whoever sets it must place the cursor again.
          if (ps.size() > 2 || t >= b || b > h_) fail("bad scroll region");
          top_ = t;
          bottom_ = b;
          row_ = 1;
          col_ = 1;
          pending_ = false;
          break;
        }
        case 'm': sgr(ps); break;
        case 'b':
          if (!rep_) fail("REP on a terminal without it");
          if (!glyphBefore_) fail("REP not right after a glyph");
          if (ps.size() != 1 || ps[0] < 1) fail("REP without its count");
          // Going through put gives the repeats the same pen, wrap and scrolling as typed glyphs.
          // put also sets afterGlyph_, so it is cleared afterwards: a second REP straight after
          // the first is refused.
          for (int k = 0; k < ps[0]; ++k) put(lastGlyph_);
          afterGlyph_ = false;
          break;
        default: fail(std::string("unknown final ") + f);
      }
    }
    return j + 1;
  }

  void sgr(std::vector<int> ps) {
    // ESC[m means ESC[0m. The list is taken by value so that the 0 can be added.
    if (ps.empty()) ps.push_back(0);
    for (std::size_t k = 0; k < ps.size(); ++k) {
      const int v = ps[k] < 0 ? 0 : ps[k];
      // Reads the colour after 38 or 48 and moves k past its parameters, so the loop does not take
      // them for codes. 38;5;63 gives 0x100 + 63 and skips two; 38;2;255;128;0 gives 0x1000000 +
      // 0xFF8000 and skips four.
      auto extended = [&](Colour& c) {
        if (k + 2 < ps.size() && ps[k + 1] == 5) {
          if (ps[k + 2] < 0 || ps[k + 2] > 255) fail("bad 256-colour index");
          c.v = 0x100 + ps[k + 2];
          k += 2;
        } else if (k + 4 < ps.size() && ps[k + 1] == 2) {
          for (int q = 2; q <= 4; ++q)
            if (ps[k + q] < 0 || ps[k + q] > 255) fail("bad rgb");
          c.v = 0x1000000 + (ps[k + 2] << 16 | ps[k + 3] << 8 | ps[k + 4]);
          k += 4;
        } else {
          fail("bad extended colour");
        }
      };
      if (v == 0) pen_ = Pen{};
      else if (v == 1) pen_.bold = true;
      else if (v == 5) pen_.blink = true;
      else if (v == 25) pen_.blink = false;
      else if (v >= 30 && v <= 37) pen_.fg.v = v - 30;
      else if (v >= 90 && v <= 97) pen_.fg.v = v - 90 + 8;
      else if (v >= 40 && v <= 47) pen_.bg.v = v - 40;
      else if (v == 39) pen_.fg.v = -1;
      else if (v == 49) pen_.bg.v = -1;
      else if (v == 38) extended(pen_.fg);
      else if (v == 48) extended(pen_.bg);
      else fail("unknown SGR " + std::to_string(v));
    }
  }

  int w_, h_;
  bool cp437_, bbs_, bce_, rep_;
  char32_t lastGlyph_ = U' ';
  bool afterGlyph_ = false;   // the last thing read was a glyph
  bool glyphBefore_ = false;  // ... before the sequence being read
  std::vector<TermCell> main_, alt_;
  bool altOn_ = false;
  int row_ = 1, col_ = 1;
  // True while the last column has been filled and the wrap is still owed.
  bool pending_ = false;
  int savedRow_ = 1, savedCol_ = 1;
  int top_ = 1, bottom_ = 0;
  Pen pen_;
  bool visible_ = true;
  int shape_ = 0;
  bool wrap_ = true;
};

struct Setup {
  RenderOptions options;
  int w = 80, h = 25;
};

// The terminal's colour for a PC colour in this setup; -1 for the default.
inline Colour wantColour(int pc, const RenderOptions& o) {
  if (pc < 0) return Colour{-1};
  // The BBS profile comes first because run picks a colour mode for it too. The low three bits go
  // through the table and the bright bit is kept: PC 12 is kAnsiOf[4] + 8 = 9.
  if (o.ansiBbs || o.colour == ColourMode::Ansi16) return Colour{kAnsiOf[pc & 7] + (pc & 8)};
  if (o.colour == ColourMode::Ansi256) return Colour{0x100 + vga::nearestXterm(pc)};
  return Colour{0x1000000 + static_cast<int>(vga::kColours[static_cast<std::size_t>(pc)])};
}

// The colour a terminal cell shows: bold brightens in the BBS profile, and
// its defaults are the PC's light grey on black.
inline Colour shownFg(const TermCell& c, const RenderOptions& o) {
  Colour f = c.fg;
  if (o.ansiBbs) {
    if (f.v == -1) f.v = 7;
    // A BBS client has no codes 90 to 97, so bright colours arrive as bold: bold with colour 1
    // shows as 9, which is what wantColour gives for PC 12.
    if (c.bold && f.v >= 0 && f.v < 8) f.v += 8;
  }
  return f;
}

inline Colour shownBg(const TermCell& c, const RenderOptions& o) {
  Colour b = c.bg;
  if (o.ansiBbs && b.v == -1) b.v = 0;
  return b;
}

// Compares the page with the terminal by what can be seen, so the renderer is free in how it gets
// there. origin counts for inline pages only; a full-screen page sits at the renderer's own
// offsets.
inline void expectPage(const Terminal& t, const Display& d, const Setup& s, const Renderer& r, int origin) {
  const RenderOptions& o = s.options;
  const bool inl = !d.fullScreen;
  const int left = inl ? 1 : 1 + r.columnOffset();
  const int top = inl ? origin : 1 + r.rowOffset();
  const bool raw = o.ansiBbs || o.glyphs == GlyphEncoding::Cp437;
  for (int y = 1; y <= kRows; ++y) {
    const int ty = top + y - 1;
    // Inline rows may have scrolled off the top: with origin -2, page rows 1 to 3 are skipped and
    // row 4 is on terminal row 1.
    if (ty < 1 || ty > s.h) continue;
    for (int x = 1; x <= std::min(kColumns, s.w); ++x) {
      const Cell want = d.page.cell(x, y);
      const std::uint8_t b = raw ? safeGlyph(want.ch) : want.ch;
      // Bytes 0 and, in UTF-8, 255 have no visible glyph and are expected as plain spaces.
      const char32_t glyph = (b == 0 || (b == 255 && o.glyphs == GlyphEncoding::Utf8)) ? U' ' : cp437::toUnicode(b);
      int fg = want.attr & 15, bg = (want.attr >> 4) & 7;
      if (inl && !o.ansiBbs) {
        // Inline pages use the terminal's own colours: light grey on black, blinking or not, wants
        // the default foreground, and a black background the default one. Attribute 0x17 keeps
        // both its colours, grey and blue.
        if ((want.attr & 0x7F) == 7) fg = -1;
        if (bg == 0) bg = -1;
      }
      const TermCell& c = t.cell(left + x - 1, ty);
      const bool blank = glyph == U' ' || glyph == U'\u00A0';
      bool ok = c.ch == glyph && c.blink == ((want.attr & 0x80) != 0);
      // A foreground cannot be seen on a blank, nor a background behind the full block (219), so
      // neither is compared there.
      ok = ok && (blank || shownFg(c, o) == wantColour(fg, o));
      ok = ok && (b == 219 || shownBg(c, o) == wantColour(bg, o));
      if (!ok)
        fail("cell " + std::to_string(x) + "," + std::to_string(y) + " shows U+" + std::to_string(c.ch) + " fg " +
             std::to_string(shownFg(c, o).v) + " bg " + std::to_string(shownBg(c, o).v) + ", page has " +
             std::to_string(want.ch) + "/" + std::to_string(want.attr));
    }
  }
  if (!d.cursorHidden()) {
    if (!t.cursorVisible()) fail("cursor hidden");
    if (t.row() != top + d.cursorY - 1 || t.col() != left + std::min(d.cursorX, s.w) - 1) fail("cursor misplaced");
  }
}

// The state in which the user's shell must get the terminal; what names the string that was to
// restore it.
inline void expectGivenBack(const Terminal& t, const char* what) {
  if (t.altActive()) fail(std::string(what) + ": alternate screen left on");
  if (!t.cursorVisible()) fail(std::string(what) + ": cursor hidden");
  if (t.shape() != 0) fail(std::string(what) + ": cursor shape " + std::to_string(t.shape()));
  if (!t.penDefault()) fail(std::string(what) + ": pen not the default");
  if (!t.regionFull()) fail(std::string(what) + ": scroll region left set");
  if (!t.wrapOn()) fail(std::string(what) + ": automatic margins left off");
}

// With RENDER_FUZZ_TRACE set, every output string is shown on stderr.
inline void trace(const std::string& out) {
  // The environment is asked once, on the first call.
  static const bool on = std::getenv("RENDER_FUZZ_TRACE") != nullptr;
  if (!on) return;
  std::string v;
  for (unsigned char c : out) {
    if (c == 0x1B) v += "\\e";
    else if (c < 0x20) v += "\\x" + std::to_string(c);
    else v += static_cast<char>(c);
  }
  std::fprintf(stderr, "> %s\n", v.c_str());
}

// Plays one run. Each choice is drawn from the input in turn, so adding, removing or reordering a
// draw changes what every saved input replays.
inline void run(ByteSource& in) {
  Setup s;
  RenderOptions& o = s.options;
  const int kind = in.ConsumeIntegralInRange(0, 7);
  o.colour = static_cast<ColourMode>(in.ConsumeIntegralInRange(0, 2));
  o.alternateScreen = in.ConsumeBool();
  o.scrollRegions = in.ConsumeBool();
  o.backgroundErase = in.ConsumeBool();
  o.cursorShapes = in.ConsumeBool();
  o.repeatGlyphs = in.ConsumeBool();
  if (kind == 6 || kind == 7) {
    o.ansiBbs = true;
    o.glyphs = kind == 6 ? GlyphEncoding::Cp437 : GlyphEncoding::Utf8;
  } else if (kind == 5) {
    o.glyphs = GlyphEncoding::Cp437;
  }
  const int sizes[4][2] = {{80, 25}, {81, 26}, {100, 30}, {120, 40}};
  // The BBS profile stays at 80x25 and draws nothing for its size.
  const int size = o.ansiBbs ? 0 : in.ConsumeIntegralInRange(0, 3);
  s.w = sizes[size][0];
  s.h = sizes[size][1];
  const bool cp437Text = o.glyphs == GlyphEncoding::Cp437;
  if (std::getenv("RENDER_FUZZ_TRACE") != nullptr)
    std::fprintf(stderr, "options: kind %d colour %d alt %d regions %d bce %d shapes %d rep %d, %dx%d\n", kind,
                 static_cast<int>(o.colour), o.alternateScreen, o.scrollRegions, o.backgroundErase, o.cursorShapes,
                 o.repeatGlyphs, s.w, s.h);
  // In the BBS profile the model erases with the pen's background and refuses REP, whatever the
  // random options say.
  Terminal t(s.w, s.h, cp437Text, o.ansiBbs, o.backgroundErase || o.ansiBbs, o.repeatGlyphs && !o.ansiBbs);
  Renderer r(o);
  r.setTerminalSize(s.w, s.h);
  Display d;
  int origin = 1;  // the terminal row of inline page row 1
  int scrolledSeen = 0;
  bool tooSmall = false;
  auto present = [&] {
    const bool wasFull = r.fullScreen();
    const std::string out = r.render(d);
    trace(out);
    t.feed(out);
    // Without an alternate screen the full-screen page has overwritten the inline one, so the
    // latter begins at row 1 again.
    if (!d.fullScreen && wasFull && !o.alternateScreen && !o.ansiBbs) origin = 1;  // drawn again from the top
    if (!o.ansiBbs) {
      // Each line that went off the top since the last frame has carried the page up by one row.
      origin -= t.scrolled - scrolledSeen;
      scrolledSeen = t.scrolled;
    }
    // The too-small notice replaces the page, so there is no page to compare; its output has still
    // gone through the model's checks.
    if (!(tooSmall && d.fullScreen)) expectPage(t, d, s, r, origin);
  };
  for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange(0, 11)) {
      case 0:
      case 1: {  // a few cells
        const int n = in.ConsumeIntegralInRange(1, 40);
        for (int k = 0; k < n; ++k)
          d.page.setCellAt(in.ConsumeIntegralInRange(0, kCellCount - 1),
                           Cell{in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>()});
        break;
      }
      case 2: {  // a run of rows moved by k, new rows brought in
        const int top = in.ConsumeIntegralInRange(1, kRows), bottom = in.ConsumeIntegralInRange(top, kRows);
        // Positive k moves rows up. With rows 5 to 10 and k = 2, row 5 gets old row 7, row 8 gets
        // old row 10, and rows 9 and 10 get the fill.
        const int k = in.ConsumeIntegralInRange(-(bottom - top), bottom - top);
        const Cell fill{in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>()};
        // Copied first, since the loop overwrites rows it has yet to read.
        const ScreenImage old = d.page;
        for (int y = top; y <= bottom; ++y)
          for (int x = 1; x <= kColumns; ++x)
            d.page.setCell(x, y, (y + k >= top && y + k <= bottom) ? old.cell(x, y + k) : fill);
        break;
      }
      case 3: {  // a filled block
        const Cell fill{in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>()};
        const int y0 = in.ConsumeIntegralInRange(1, kRows), y1 = in.ConsumeIntegralInRange(y0, kRows);
        const int x0 = in.ConsumeIntegralInRange(1, kColumns), x1 = in.ConsumeIntegralInRange(x0, kColumns);
        for (int y = y0; y <= y1; ++y)
          for (int x = x0; x <= x1; ++x) d.page.setCell(x, y, fill);
        break;
      }
      case 4:
        d.fullScreen = !d.fullScreen;
        if (!d.fullScreen && tooSmall) {
          // Large enough again before going inline.
          tooSmall = false;
          r.setTerminalSize(s.w, s.h);
        }
        break;
      case 5:
        d.cursorX = in.ConsumeIntegralInRange(1, kColumns);
        d.cursorY = in.ConsumeIntegralInRange(1, kRows);
        d.shapeStart = in.ConsumeIntegralInRange(0, 0x3F);
        break;
      case 6:
        if (!d.fullScreen) {
          // The page scrolled: its rows up, a blank row at the bottom.
          const int n = in.ConsumeIntegralInRange(1, 3);
          ScreenImage next;
          next.fill(Cell{' ', 7});
          for (int y = 1 + n; y <= kRows; ++y)
            for (int x = 1; x <= kColumns; ++x) next.setCell(x, y - n, d.page.cell(x, y));
          d.page = next;
          d.scrolls += static_cast<std::uint64_t>(n);
          // Row 1 of the new page is what stood n rows lower, so the origin goes down by n, and
          // present takes off the lines the terminal then really scrolls. From origin 1 with n = 2
          // it becomes 3, and two scrolled lines bring it back to 1.
          if (!o.ansiBbs) origin += n;
        }
        break;
      case 7:
        r.forget();
        t.scrambleModes(in.ConsumeIntegral<std::uint8_t>());
        break;
      case 8: {
        // Suspended and resumed: the terminal given back meanwhile.
        const std::string gone = r.suspend(d);
        trace("suspend: " + gone);
        t.feed(gone);
        expectGivenBack(t, "suspend");
        r.resume();
        // After the resume an inline page starts at the row where the suspend string left the
        // cursor. Lines scrolled by that string are already part of this row, so they are marked
        // as seen.
        origin = o.ansiBbs ? 1 : t.row();
        scrolledSeen = t.scrolled;
        break;
      }
      case 9: {
        Terminal copy = t;
        copy.feed(r.emergencyRestore());
        expectGivenBack(copy, "emergency restore");
        // Neither the display nor the real terminal has changed, so no frame is drawn.
        continue;
      }
      case 10:
        if (d.fullScreen && !tooSmall) {
          tooSmall = true;
          // Only the renderer is told of the smaller size, one short of 80x25 each way; the model
          // keeps its own.
          r.setTerminalSize(79, 24);
        } else if (tooSmall) {
          tooSmall = false;
          r.setTerminalSize(s.w, s.h);
        }
        break;
      case 11:
        d.page.fill(Cell{in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>()});
        break;
    }
    // The too-small notice is drawn on the real screen, which stays larger.
    present();
  }
  // Tried on a copy first, because leave must start from the state that the last frame really
  // left.
  Terminal copy = t;
  copy.feed(r.emergencyRestore());
  expectGivenBack(copy, "emergency restore");
  t.feed(r.leave(d, in.ConsumeBool()));
  expectGivenBack(t, "leave");
}


// One run from the input bytes: empty when the model found nothing wrong,
// else what it found.
inline std::string runRender(const std::uint8_t* data, std::size_t size) {
  // Only a Fault becomes a message; any other exception goes on to the caller.
  ByteSource in(data, size);
  try {
    run(in);
  } catch (const Fault& f) {
    return f.what();
  }
  return {};
}

}  // namespace vorn::render_model
