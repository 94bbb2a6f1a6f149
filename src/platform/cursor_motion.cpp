// Each move is tried in the forms that reach the target from what is
// known of the cursor (CUP from nothing; a vertical and a horizontal step
// from a known row and column; a vertical step and CR from a known row),
// and the fewest bytes are sent.
#include "platform/cursor_motion.h"

#include "platform/sequences.h"

namespace vorn::motion {

namespace {

// CUF by n; nothing for n <= 0.
std::string forward(int n) { return n <= 0 ? std::string() : seq::cursorForward(n); }

}  // namespace

std::string vertical(int from, int to, bool controls) {
  if (to > from) {
    const int k = to - from;
    if (controls && k <= 3) return std::string(static_cast<std::size_t>(k), '\n');
    return seq::cursorDown(k);
  }
  if (to < from) return seq::cursorUp(from - to);
  return {};
}

std::string horizontal(int from, int to, bool controls) {
  if (to > from) return forward(to - from);
  if (to < from) {
    const int k = from - to;
    if (controls && k <= 3) return std::string(static_cast<std::size_t>(k), '\b');
    return seq::cursorBack(k);
  }
  return {};
}

std::string cheapestMove(int fromRow, int fromCol, int row, int col, const MoveRules& rules) {
  if (fromRow == row && fromCol == col) return {};
  std::string best;
  bool have = false;
  auto consider = [&](std::string c) {
    if (!have || c.size() < best.size()) {
      best = std::move(c);
      have = true;
    }
  };
  if (rules.absolute) consider(seq::cursorPosition(row + rules.rowOffset, col + rules.columnOffset));
  if (fromRow != 0) {
    const std::string v = vertical(fromRow, row, rules.controls);
    if (fromCol != 0) consider(v + horizontal(fromCol, col, rules.controls));
    if (rules.controls && rules.carriageReturn) consider(v + "\r" + forward(col - 1));
  }
  return best;
}

}  // namespace vorn::motion
