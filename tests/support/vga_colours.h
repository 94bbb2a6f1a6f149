// The colours the tests expect, kept apart from the program's own palette so
// that a wrong palette fails them: the 16 VGA colours written out as the
// VGA's DAC holds them (each channel 0x00, 0x55, 0xAA or 0xFF; brown's green
// at half), and for each the nearest colour of xterm's 256 (the 6x6x6 cube
// from 16 and the grey ramp from 232), found by squared distance over the
// three channels, the first of equals winning.
#pragma once

#include <array>
#include <cstdint>

namespace vorn::vga {

inline constexpr std::array<std::uint32_t, 16> kColours = {
    0x000000,  // 0 black
    0x0000AA,  // 1 blue
    0x00AA00,  // 2 green
    0x00AAAA,  // 3 cyan
    0xAA0000,  // 4 red
    0xAA00AA,  // 5 magenta
    0xAA5500,  // 6 brown
    0xAAAAAA,  // 7 light grey
    0x555555,  // 8 dark grey
    0x5555FF,  // 9 light blue
    0x55FF55,  // 10 light green
    0x55FFFF,  // 11 light cyan
    0xFF5555,  // 12 light red
    0xFF55FF,  // 13 light magenta
    0xFFFF55,  // 14 yellow
    0xFFFFFF,  // 15 white
};

// The colour of xterm's index idx (16-255), 0xRRGGBB.
constexpr std::uint32_t xtermColour(int idx) {
  if (idx >= 232) {
    const auto g = static_cast<std::uint32_t>(8 + 10 * (idx - 232));
    return g << 16 | g << 8 | g;
  }
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int i = idx - 16;
  return static_cast<std::uint32_t>(kLevels[i / 36] << 16 | kLevels[i / 6 % 6] << 8 | kLevels[i % 6]);
}

constexpr int colourDistance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift : {16, 8, 0}) {
    const int c = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    d += c * c;
  }
  return d;
}

// The xterm index (16-255) nearest to VGA colour pc.
constexpr int nearestXterm(int pc) {
  const std::uint32_t want = kColours[static_cast<std::size_t>(pc & 15)];
  int best = 16;
  for (int idx = 16; idx < 256; ++idx)
    if (colourDistance(xtermColour(idx), want) < colourDistance(xtermColour(best), want)) best = idx;
  return best;
}

}  // namespace vorn::vga
