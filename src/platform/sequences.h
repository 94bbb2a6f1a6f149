// Every control sequence the program sends, built in one place: SGR in each
// colour depth (the parameters come from the pen encoder, pen.h), the
// cursor's moves, the erases, the line moves and the scroll region, the
// modes (alternate screen, cursor visibility and shape, automatic wrap) and
// the requests a terminal answers (cursor position, device attributes).
// Each builder writes ECMA-48's shortest form: a count or a position of 1
// is left out where the terminal's default is the same.
//
// Beside them, the ANSI-BBS subset as one list: the sequences a BBS client
// is sent at all (a door's whole vocabulary), each with the parameters it
// may carry; `ansiBbs::allows` checks one sequence against it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/pen.h"

namespace vorn::seq {

// ESC, the byte every sequence starts with.
inline constexpr char kEscape = 0x1b;
// Whether s starts with CSI (ESC [), the introducer of every sequence the
// writer builds but the bare ESC ones.
bool startsWithCsi(std::string_view s);

// CSI params m: the pen set by the SGR parameters `params`.
std::string sgr(std::string_view params);
// SGR 0: the terminal's default pen.
std::string resetPen();
// The SGR that takes the pen from `from` to `to` in the dialect (see
// penCodes); empty when the pen stays as it is.
std::string penChange(const Pen& from, const Pen& to, bool fromReset, const PenDialect& dialect);

// CUP: the shortest form for the position (ESC[H, ESC[rH, ESC[r;cH).
std::string cursorPosition(int row, int col);
// CUU, CUD, CUF, CUB by n (n >= 1).
std::string cursorUp(int n);
std::string cursorDown(int n);
std::string cursorForward(int n);
std::string cursorBack(int n);

// ED 2: the whole screen blank, the cursor where it is.
std::string eraseScreen();
// EL 0: from the cursor to the end of its line.
std::string eraseLineEnd();
// REP: the glyph just written n times more.
std::string repeatGlyph(int n);

// IL and DL by n (n >= 1) at the cursor's row.
std::string insertLines(int n);
std::string deleteLines(int n);
// DECSTBM: rows top to bottom scroll; without rows, the whole screen again.
std::string scrollRegion(int top, int bottom);
std::string wholeScreenRegion();

// The alternate screen (xterm's 1049: the cursor saved, then the screen).
std::string alternateScreen(bool on);
// DECTCEM: the cursor shown or hidden.
std::string cursorVisible(bool on);
// DECSCUSR: 0 the terminal's own shape, 1 a blinking block, 3 a blinking
// underline.
std::string cursorShape(int shape);
// DECAWM: writing in the last column wraps to the next line, or not.
std::string autowrap(bool on);

// DSR 6: the terminal answers ESC[row;colR.
std::string cursorPositionRequest();
// DA: the terminal answers with its attributes, ESC[?...c.
std::string deviceAttributesRequest();

namespace ansiBbs {

// What one sequence of the subset may carry between CSI and its final byte.
enum class Parameters {
  Count,      // none, or one count of 1 or more
  Position,   // up to two numbers, none of them 0 (an empty one is 1)
  Pen,        // SGR parameters of the subset (see sgrParameter), any number
  Exactly,    // just `value` (for a private mode: ?value)
  NoneOrZero  // nothing, or 0
};

struct Sequence {
  std::string_view name;
  char final;
  Parameters parameters;
  int value = 0;         // for Exactly
  bool privateMode = false;  // '?' before the parameters
};

// The sequences a door sends a BBS client: SGR 0/1/5/30-37/40-47, cursor
// positioning and the four relative moves, ED 2, EL, IL, DL, DECTCEM,
// DECAWM, and the requests below. No alternate screen, no cursor
// shapes, no scroll region, no REP, no other request.
inline constexpr std::array<Sequence, 14> kSubset = {{
    {"SGR", 'm', Parameters::Pen},
    {"CUP", 'H', Parameters::Position},
    {"CUU", 'A', Parameters::Count},
    {"CUD", 'B', Parameters::Count},
    {"CUF", 'C', Parameters::Count},
    {"CUB", 'D', Parameters::Count},
    {"ED", 'J', Parameters::Exactly, 2},
    {"EL", 'K', Parameters::NoneOrZero},
    {"IL", 'L', Parameters::Count},
    {"DL", 'M', Parameters::Count},
    {"DECTCEM set", 'h', Parameters::Exactly, 25, true},
    {"DECTCEM reset", 'l', Parameters::Exactly, 25, true},
    {"DECAWM set", 'h', Parameters::Exactly, 7, true},
    {"DECAWM reset", 'l', Parameters::Exactly, 7, true},
}};

// The requests BBS clients answer: the cursor position (the door's pacing
// and its charset probe) and the device attributes (asked once at the start,
// to know a CTerm client's keys). The door asks them, the renderer never does.
inline constexpr std::array<Sequence, 2> kRequests = {{
    {"DSR", 'n', Parameters::Exactly, 6},
    {"DA", 'c', Parameters::NoneOrZero},
}};

// Whether an SGR parameter is one of the subset's: 0, 1, 5, 30-37, 40-47.
bool sgrParameter(int n);

// Whether CSI `params` `final` is in the subset (params as sent, '?' of a
// private mode included). requests: the requests of kRequests count.
bool allows(std::string_view params, char final, bool requests = true);

}  // namespace ansiBbs

}  // namespace vorn::seq
