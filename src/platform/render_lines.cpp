// The renderer's line moves: rows of the wanted page that the terminal
// shows elsewhere are moved there by deleting and inserting lines, when that
// costs fewer bytes than drawing them.
#include <algorithm>
#include <vector>

#include "platform/cursor_motion.h"
#include "platform/render.h"
#include "platform/sequences.h"

namespace vorn {

std::uint64_t Renderer::rowKey(const Cells& c, int y, bool& valid) {
  std::uint64_t h = 1469598103934665603ULL;
  valid = true;
  for (int x = 1; x <= kColumns; ++x) {
    const Shown& s = at(c, x, y);
    if (!s.known) valid = false;
    const int fg = blankGlyph(s.glyph) ? 99 : s.pen.fg;
    const int bg = s.glyph == 219 ? 99 : s.pen.bg;
    for (int v : {int{s.glyph}, fg, bg, int{s.pen.blink}}) {
      h ^= static_cast<std::uint64_t>(v + 1);
      h *= 1099511628211ULL;
    }
  }
  return h;
}

void Renderer::applyMove(std::string& out, const LineMove& m, const Cells& want) {
  Surface& s = full_;
  const int n = m.k > 0 ? m.k : -m.k;
  // Lines brought in are blank in the pen's background: the one the first
  // of them wants, where the terminal erases so, else the default one.
  if (erasesInPen()) {
    const Shown& first = at(want, 1, m.k > 0 ? m.bottom - n + 1 : m.top);
    setPen(out, Pen{penKnown_ ? pen_.fg : first.pen.fg, first.pen.bg, false});
  } else {
    setPen(out, defaultPen());
  }
  const int off = rowOffset();
  const int top = m.top + off;
  const int bottom = m.bottom + off;
  const int left = 1 + columnOffset();
  motion::MoveRules rules;
  rules.absolute = true;
  rules.controls = !opt_.ansiBbs;
  rules.carriageReturn = columnOffset() == 0;
  rules.rowOffset = off;
  rules.columnOffset = columnOffset();
  // Deleting and inserting lines over the screen's full height: what falls
  // off the bottom is put back by the opposite operation below the rows.
  // Each operation is reached from where the cursor stands; IL and DL keep
  // its row, and its column is taken as unknown after them (xterm puts it
  // in column 1, the Linux console leaves it).
  std::string pair;
  int row = s.row, col = s.col;
  auto lineOperation = [&](int pageRow, char final) {
    pair += motion::cheapestMove(row, col, pageRow, 1, rules) + (final == 'M' ? seq::deleteLines(n) : seq::insertLines(n));
    row = pageRow;
    col = 0;
  };
  const bool below = bottom < rows_;
  if (m.k > 0) {
    lineOperation(m.top, 'M');
    if (below) lineOperation(m.bottom - n + 1, 'L');
  } else {
    if (below) lineOperation(m.bottom - n + 1, 'M');
    lineOperation(m.top, 'L');
  }
  std::string best = pair;
  bool homed = false;
  if (opt_.scrollRegions && (top > 1 || below)) {
    // The same inside a scroll region, given back at once; DECSTBM homes
    // the cursor to the screen's top-left.
    std::string region = seq::scrollRegion(top, bottom) + seq::cursorPosition(top, left) +
                         (m.k > 0 ? seq::deleteLines(n) : seq::insertLines(n)) + seq::wholeScreenRegion();
    if (region.size() < best.size()) {
      best = region;
      homed = true;
      regionUsed_ = true;
    }
  }
  out += best;
  // What the terminal shows now: the rows moved by k inside top..bottom,
  // the lines brought in blank in the pen set above.
  std::array<Shown, kColumns> blankRow;
  blankRow.fill(Shown{' ', pen_, true});
  Cells before = s.cells;
  for (int y = m.top; y <= m.bottom; ++y) {
    const int from = y + m.k;
    for (int x = 1; x <= kColumns; ++x)
      at(s, x, y) = (from >= m.top && from <= m.bottom) ? at(before, x, from) : blankRow[static_cast<std::size_t>(x - 1)];
  }
  if (homed) {
    // Screen row 1 is page row 1 only where the page is not offset.
    s.row = off == 0 ? 1 : 0;
    s.col = columnOffset() == 0 && off == 0 ? 1 : 0;
  } else {
    s.row = row;
    s.col = 0;
  }
}

void Renderer::moveLines(std::string& out, const Cells& want) {
  // The cost model. A candidate is a band of rows the terminal shows k rows
  // away (rows matched by their keys, then cell by cell), estimated by the
  // wrong cells it makes right less the right cells that the lines brought
  // in make wrong. The four best estimates are then priced exactly: each is
  // applied on a copy of the renderer and the page drawn after it, and the
  // one that writes the fewest bytes, if fewer than drawing alone, is
  // taken. Up to four rounds, for pages whose bands moved apart.
  for (int round = 0; round < 4; ++round) {
    Surface& s = full_;
    std::array<int, kRows + 1> wrong{};
    int wrongRows = 0;
    for (int y = 1; y <= kRows; ++y) {
      int n = 0;
      for (int x = 1; x <= kColumns; ++x) n += looksSame(at(s, x, y), at(want, x, y)) ? 0 : 1;
      wrong[static_cast<std::size_t>(y)] = n;
      wrongRows += n > 0 ? 1 : 0;
    }
    // One wrong row is drawn: moving others over it cannot be cheaper.
    if (wrongRows < 2) return;
    std::array<std::uint64_t, kRows + 1> wk{}, sk{};
    std::array<bool, kRows + 1> sv{};
    bool dummy = false;
    for (int y = 1; y <= kRows; ++y) {
      wk[static_cast<std::size_t>(y)] = rowKey(want, y, dummy);
      bool v = false;
      sk[static_cast<std::size_t>(y)] = rowKey(s.cells, y, v);
      sv[static_cast<std::size_t>(y)] = v;
    }
    auto sameRow = [&](int wy, int sy) {
      if (!sv[static_cast<std::size_t>(sy)] || wk[static_cast<std::size_t>(wy)] != sk[static_cast<std::size_t>(sy)]) return false;
      for (int x = 1; x <= kColumns; ++x)
        if (!looksSame(at(s, x, sy), at(want, x, wy))) return false;
      return true;
    };
    const Shown blank{' ', defaultPen(), true};
    struct Candidate {
      LineMove move;
      int estimate;
    };
    std::vector<Candidate> candidates;
    for (int k = -(kRows - 1); k <= kRows - 1; ++k) {
      if (k == 0) continue;
      const int lo = std::max(1, 1 - k), hi = std::min(kRows, kRows - k);
      for (int y = lo; y <= hi;) {
        if (!sameRow(y, y + k)) {
          ++y;
          continue;
        }
        const int a = y;
        int gain = 0;
        while (y <= hi && sameRow(y, y + k)) gain += wrong[static_cast<std::size_t>(y++)];
        const int b = y - 1;
        if (gain == 0) continue;
        LineMove m = k > 0 ? LineMove{a, b + k, k} : LineMove{a + k, b, k};
        const int v0 = k > 0 ? b + 1 : m.top, v1 = k > 0 ? m.bottom : a - 1;
        // Cells right now that the lines brought in make wrong.
        Shown brought = blank;
        if (erasesInPen()) brought.pen.bg = at(want, 1, v0).pen.bg;
        int loss = 0;
        for (int vy = v0; vy <= v1; ++vy)
          for (int x = 1; x <= kColumns; ++x)
            if (looksSame(at(s, x, vy), at(want, x, vy)) && !looksSame(brought, at(want, x, vy))) ++loss;
        if (gain - loss > 4) candidates.push_back({m, gain - loss});
      }
    }
    if (candidates.empty()) return;
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& l, const Candidate& r) { return l.estimate > r.estimate; });
    if (candidates.size() > 4) candidates.resize(4);
    std::size_t bestCost = 0;
    {
      Renderer plain(*this);
      std::string o;
      plain.drawCells(o, want);
      bestCost = o.size();
    }
    const LineMove* best = nullptr;
    for (const Candidate& c : candidates) {
      Renderer trial(*this);
      std::string o;
      trial.applyMove(o, c.move, want);
      trial.drawCells(o, want);
      if (o.size() < bestCost) {
        bestCost = o.size();
        best = &c.move;
      }
    }
    if (best == nullptr) return;
    applyMove(out, *best, want);
  }
}

}  // namespace vorn
