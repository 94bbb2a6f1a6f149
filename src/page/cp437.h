// Code page 437 as the PC's text screen shows it, byte by byte, in Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::cp437 {

// The Unicode code point of the glyph the PC shows for byte b (0 shows a
// space, 255 a no-break space; the control range shows its symbols).
char32_t toUnicode(std::uint8_t b);

// The UTF-8 bytes a terminal is sent to show byte b. Never a control
// character: 0 and 255 go out as a plain space.
std::string_view glyph(std::uint8_t b);

// The byte whose glyph is the code point, or -1 when CP437 has none.
// Code points below 128 are the bytes themselves.
int fromUnicode(char32_t cp);

// The UTF-8 encoding of a code point.
std::string utf8(char32_t cp);

// The UTF-8 character at the start of s (not empty): its length, or 0 while
// s ends inside it. cp is its code point, or -1 for bytes that form none
// (the length is then how many of them to drop): stray continuation bytes,
// broken sequences, over-long forms, surrogates.
std::size_t utf8At(std::string_view s, long& cp);

}  // namespace vorn::cp437

namespace vorn {

// s with a-z made A-Z; every other byte unchanged (the PC's letters beyond
// ASCII have no upper case of their own in CP437's order).
std::string upperCased(std::string_view s);

}  // namespace vorn
