// A BBS caller's screen: 80x25 cells of CP437 glyphs in PC colours, built
// from the bytes as an ANSI-BBS client reads them. It understands the
// sequences of the writer's ANSI-BBS list (platform/sequences.h) and no
// other: cursor moves (CUP, CUU, CUD, CUF, CUB), SGR 0/1/5/30-37/40-47
// (bold is the bright foreground), ED 2, EL, IL, DL, the private modes ?25
// and ?7 and the cursor position request, besides CR, LF and BS; every
// other byte of 32 and above is a glyph. A sequence outside the list is
// kept (the first one) and does nothing. Erasing takes the pen's
// background. Writing in column 80 wraps before the next glyph, unless
// autowrap is off.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "page/screen_image.h"
#include "page/safe_glyphs.h"
#include "platform/sequences.h"

namespace vorn::bench {

class AnsiBbsScreen {
 public:
  AnsiBbsScreen() { erase(0, kCellCount); }

  void feed(std::string_view bytes) {
    for (char ch : bytes) take(static_cast<std::uint8_t>(ch));
  }

  // What the client says back: its answers to cursor position requests,
  // each given as the request is processed.
  std::string takeAnswers() {
    std::string a;
    a.swap(answers_);
    return a;
  }

  // The first sequence the door sent outside the ANSI-BBS list, as ESC
  // shown as "ESC"; empty while there is none.
  const std::string& outsideSubset() const { return outside_; }

  Cell at(int x, int y) const { return cells_[static_cast<std::size_t>((y - 1) * kColumns + (x - 1))]; }

  // Whether cell (x, y) looks as the page cell does to the caller: the
  // glyph (control bytes as the door's safe ones) and the colours; a
  // blank shows no foreground nor blink, a full block no background.
  bool shows(int x, int y, Cell want) const {
    const Cell c = at(x, y);
    const std::uint8_t b = safeGlyph(want.ch);
    auto blank = [](std::uint8_t g) { return g == 0 || g == ' ' || g == 255; };
    if (blank(b)) return blank(c.ch) && (c.attr & 0x70) == (want.attr & 0x70);
    if (c.ch != b) return false;
    const std::uint8_t mask = b == 219 ? 0x8F : 0xFF;
    return (c.attr & mask) == (want.attr & mask);
  }

 private:
  static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

  std::uint8_t attr() const {
    return static_cast<std::uint8_t>(fg_ | (bold_ ? 8 : 0) | (bg_ << 4) | (blink_ ? 0x80 : 0));
  }
  void erase(int from, int to) {
    for (int i = from; i < to; ++i) cells_[static_cast<std::size_t>(i)] = Cell{' ', static_cast<std::uint8_t>(bg_ << 4)};
  }
  int here() const { return (y_ - 1) * kColumns + (x_ - 1); }
  void lineFeed() {
    if (y_ < kRows) {
      ++y_;
      return;
    }
    std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
    erase(kCellCount - kColumns, kCellCount);
  }
  void glyph(std::uint8_t b) {
    if (pendingWrap_) {
      pendingWrap_ = false;
      x_ = 1;
      lineFeed();
    }
    cells_[static_cast<std::size_t>(here())] = Cell{b, attr()};
    if (x_ < kColumns)
      ++x_;
    else if (autowrap_)
      pendingWrap_ = true;
  }
  int arg(std::size_t i, int otherwise) const {
    return i < args_.size() && args_[i] > 0 ? args_[i] : otherwise;
  }
  void sgr() {
    if (args_.empty()) args_.push_back(0);
    for (int n : args_) {
      if (n == 0) {
        fg_ = 7;
        bg_ = 0;
        bold_ = blink_ = false;
      } else if (n == 1) {
        bold_ = true;
      } else if (n == 5) {
        blink_ = true;
      } else if (n >= 30 && n <= 37) {
        fg_ = kAnsiToPc[n - 30];
      } else if (n >= 40 && n <= 47) {
        bg_ = kAnsiToPc[n - 40];
      }
    }
  }
  void shiftRows(int n, bool insert) {
    // Rows from the cursor's down to the bottom move; the others stay.
    n = std::min(n, kRows - y_ + 1);
    std::vector<Cell> rows(cells_.begin() + (y_ - 1) * kColumns, cells_.end());
    const int count = kRows - y_ + 1;
    for (int r = 0; r < count; ++r) {
      const int from = insert ? r - n : r + n;
      for (int x = 0; x < kColumns; ++x) {
        const std::size_t to = static_cast<std::size_t>((y_ - 1 + r) * kColumns + x);
        if (from >= 0 && from < count)
          cells_[to] = rows[static_cast<std::size_t>(from * kColumns + x)];
        else
          cells_[to] = Cell{' ', static_cast<std::uint8_t>(bg_ << 4)};
      }
    }
  }
  void csi(char final) {
    if (!seq::ansiBbs::allows(params_, final)) {
      if (outside_.empty()) outside_ = "ESC[" + params_ + final;
      return;
    }
    pendingWrap_ = false;
    if (private_) {
      if (!args_.empty() && args_[0] == 7) autowrap_ = final == 'h';
      return;
    }
    switch (final) {
      case 'H':
        y_ = std::clamp(arg(0, 1), 1, kRows);
        x_ = std::clamp(arg(1, 1), 1, kColumns);
        break;
      case 'A': y_ = std::max(1, y_ - arg(0, 1)); break;
      case 'B': y_ = std::min(kRows, y_ + arg(0, 1)); break;
      case 'C': x_ = std::min(kColumns, x_ + arg(0, 1)); break;
      case 'D': x_ = std::max(1, x_ - arg(0, 1)); break;
      case 'J': erase(0, kCellCount); break;  // ED 2, the one the list has
      case 'K': erase(here(), (y_ - 1) * kColumns + kColumns); break;
      case 'L': shiftRows(arg(0, 1), true); break;
      case 'M': shiftRows(arg(0, 1), false); break;
      case 'm': sgr(); break;
      case 'n': answers_ += "\x1b[" + std::to_string(y_) + ";" + std::to_string(x_) + "R"; break;
      default: break;
    }
  }
  void take(std::uint8_t b) {
    switch (state_) {
      case State::Ground:
        if (b == 27) {
          state_ = State::Escape;
        } else if (b == '\r') {
          x_ = 1;
          pendingWrap_ = false;
        } else if (b == '\n') {
          lineFeed();
          pendingWrap_ = false;
        } else if (b == 8) {
          x_ = std::max(1, x_ - 1);
          pendingWrap_ = false;
        } else if (b >= 32 || (b != 7 && b != 0)) {
          glyph(b);
        }
        return;
      case State::Escape:
        if (b == '[') {
          state_ = State::Csi;
          args_.clear();
          params_.clear();
          digits_ = false;
          private_ = false;
        } else {
          state_ = State::Ground;
        }
        return;
      case State::Csi:
        if (((b >= '0' && b <= '9') || b == ';' || b == '?') && params_.size() < 64) params_ += static_cast<char>(b);
        if (b >= '0' && b <= '9') {
          if (!digits_) args_.push_back(0);
          digits_ = true;
          args_.back() = std::min(args_.back() * 10 + (b - '0'), 9999);
        } else if (b == ';') {
          if (!digits_) args_.push_back(0);
          digits_ = false;
        } else if (b == '?') {
          private_ = true;
        } else {
          if (b >= 0x40 && b <= 0x7E)
            csi(static_cast<char>(b));
          else if (outside_.empty())
            outside_ = "ESC[" + params_ + static_cast<char>(b);  // an intermediate byte: none in the list
          state_ = State::Ground;
        }
        return;
    }
  }

  enum class State { Ground, Escape, Csi };
  std::array<Cell, kCellCount> cells_{};
  State state_ = State::Ground;
  std::vector<int> args_;
  std::string params_;  // the parameter bytes as sent
  std::string outside_;
  bool digits_ = false, private_ = false;
  int x_ = 1, y_ = 1;
  int fg_ = 7, bg_ = 0;
  bool bold_ = false, blink_ = false;
  bool autowrap_ = true, pendingWrap_ = false;
  std::string answers_;
};

}  // namespace vorn::bench
