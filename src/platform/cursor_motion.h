// The cheapest of the cursor's moves from where it stands to where it must
// go (the renderer's counterpart of ncurses' mvcur): each candidate (CUP,
// the relative moves, LF, BS and CR where controls may stand for moves) is
// built by the sequence writer and the shortest wins. Rows and columns are
// 1-based terminal positions.
#pragma once

#include <string>

namespace vorn::motion {

// From row `from` to row `to`: CUU/CUD, or up to three line feeds down where
// controls are allowed.
std::string vertical(int from, int to, bool controls);
// From column `from` to column `to`: CUF/CUB, or up to three backspaces
// left where controls are allowed.
std::string horizontal(int from, int to, bool controls);

// What a move may use.
struct MoveRules {
  bool absolute = false;  // CUP may be sent (the cursor's row is a screen row)
  bool controls = true;   // LF, BS and CR may stand for moves (not to an ANSI-BBS peer)
  bool carriageReturn = true;  // CR reaches column `1` (the page starts at the screen's left edge)
  int rowOffset = 0;      // added to rows and columns for CUP
  int columnOffset = 0;
};

// The fewest bytes that take the cursor from (fromRow, fromCol) to (row,
// col); a 0 in fromRow or fromCol means unknown, and then only what does
// not depend on it is tried. Empty when it stands there already. With
// nothing known and no CUP allowed, empty as well: the caller knows the row.
std::string cheapestMove(int fromRow, int fromCol, int row, int col, const MoveRules& rules);

}  // namespace vorn::motion
