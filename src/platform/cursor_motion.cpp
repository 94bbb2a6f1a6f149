/*
 * Builds candidate strings for a cursor move and keeps the shortest. cheapestMove joins a vertical
 * part to a horizontal one and weighs that against an absolute position. Nothing is sent or
 * remembered here.
 */
#include "platform/cursor_motion.h"

namespace vorn::motion {

std::string forward(int n) {
  if (n <= 0) return {};
  if (n == 1) return "\x1b[C";
  return "\x1b[" + std::to_string(n) + "C";
}

std::string position(int row, int col) {
  if (col == 1) return row == 1 ? std::string("\x1b[H") : "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

std::string counted(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

std::string vertical(int from, int to, bool controls) {
  if (to > from) {
    const int k = to - from;
    // Three line feeds take 3 bytes against 4 for ESC[3B; at four the two forms tie.
    if (controls && k <= 3) return std::string(static_cast<std::size_t>(k), '\n');
    return counted(k, 'B');
  }
  if (to < from) return counted(from - to, 'A');
  return {};
}

std::string horizontal(int from, int to, bool controls) {
  if (to > from) return forward(to - from);
  if (to < from) {
    const int k = from - to;
    if (controls && k <= 3) return std::string(static_cast<std::size_t>(k), '\b');
    return counted(k, 'D');
  }
  return {};
}

std::string cheapestMove(int fromRow, int fromCol, int row, int col, const MoveRules& rules) {
  if (fromRow == row && fromCol == col) return {};
  std::string best;
  bool have = false;
  auto consider = [&](std::string c) {
    // A tie keeps the earlier candidate, so the absolute position wins over an equally long
    // relative move.
    if (!have || c.size() < best.size()) {
      best = std::move(c);
      have = true;
    }
  };
  if (rules.absolute) consider(position(row + rules.rowOffset, col + rules.columnOffset));
  if (fromRow != 0) {
    const std::string v = vertical(fromRow, row, rules.controls);
    if (fromCol != 0) consider(v + horizontal(fromCol, col, rules.controls));
    // Needs no known column: from (5,40) to (6,1), LF and CR take 2 bytes where ESC[6H takes 4.
    if (rules.controls && rules.carriageReturn) consider(v + "\r" + forward(col - 1));
  }
  return best;
}

}  // namespace vorn::motion
