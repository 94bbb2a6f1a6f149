// The 80x25 text page: cells of a CP437 character byte and an attribute byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorn {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellCount = kColumns * kRows;
inline constexpr std::size_t kImageBytes = kCellCount * 2;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

inline constexpr bool onPage(int x, int y) {
  return x >= 1 && x <= kColumns && y >= 1 && y <= kRows;
}

// Byte offset of cell (x, y), both 1-based.
inline constexpr std::size_t cellOffset(int x, int y) {
  return (static_cast<std::size_t>(y - 1) * kColumns + static_cast<std::size_t>(x - 1)) * 2;
}

// Byte for byte what the display adapter holds: 2000 cells, row-major from the
// top-left, character first. Pictures and application files use this form.
struct ScreenImage {
  std::array<std::uint8_t, kImageBytes> bytes{};

  // Cell accessors take 1-based coordinates that the caller keeps on the page.
  Cell cell(int x, int y) const {
    std::size_t o = cellOffset(x, y);
    return Cell{bytes[o], bytes[o + 1]};
  }
  void setCell(int x, int y, Cell c) {
    std::size_t o = cellOffset(x, y);
    bytes[o] = c.ch;
    bytes[o + 1] = c.attr;
  }
  std::uint8_t& ch(int x, int y) { return bytes[cellOffset(x, y)]; }
  std::uint8_t& attr(int x, int y) { return bytes[cellOffset(x, y) + 1]; }
  std::uint8_t ch(int x, int y) const { return bytes[cellOffset(x, y)]; }
  std::uint8_t attr(int x, int y) const { return bytes[cellOffset(x, y) + 1]; }

  // Cell by number, 0 at the top-left.
  Cell cellAt(int index) const {
    return Cell{bytes[static_cast<std::size_t>(index) * 2], bytes[static_cast<std::size_t>(index) * 2 + 1]};
  }
  void setCellAt(int index, Cell c) {
    bytes[static_cast<std::size_t>(index) * 2] = c.ch;
    bytes[static_cast<std::size_t>(index) * 2 + 1] = c.attr;
  }

  void fill(Cell c) {
    for (int i = 0; i < kCellCount; ++i) setCellAt(i, c);
  }

  bool operator==(const ScreenImage&) const = default;
};

}  // namespace vorn
