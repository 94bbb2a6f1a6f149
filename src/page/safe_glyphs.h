// Bytes of the page that a peer reading raw CP437 text (an ANSI-BBS client,
// an .ANS viewer) would take as control characters, and the glyph shown in
// their place. One table for every writer of raw CP437 output.
#pragma once

#include <array>
#include <cstdint>

namespace vorn {

struct SafeGlyph {
  std::uint8_t byte;  // the page's byte
  std::uint8_t shown;  // the nearest glyph that is safe to send raw
};

// 0 (blank) a space; 7 bullet the small bullet; 8 inverse bullet and
// 10 inverse ring the full block; 9 ring a small o; 12 female sign the male
// sign; 13 quaver the beamed quavers; 26 right arrow and 27 left arrow the
// pointers. Byte 255 goes raw (over telnet doubled, as IAC IAC).
inline constexpr std::array<SafeGlyph, 9> kSafeGlyphs{{
    {0, 32}, {7, 249}, {8, 219}, {9, 'o'}, {10, 219}, {12, 11}, {13, 14}, {26, 16}, {27, 17}}};

// The byte to send raw for page byte b: b itself unless the table has it.
constexpr std::uint8_t safeGlyph(std::uint8_t b) {
  for (const SafeGlyph& g : kSafeGlyphs)
    if (g.byte == b) return g.shown;
  return b;
}

}  // namespace vorn
