// The menu bar and the pull-down menus hung from it, with their shared state.
#pragma once

#include <array>
#include <string>

#include "screen/console.h"
#include "screen/windows.h"

namespace vorn {

struct MenuState {
  // Items are numbered from 1; index 0 is unused.
  std::array<std::string, 6> menuBarItems;
  int menuBarCount = 5;
  int menuBarCurrent = 1;
  bool menuMoved = false;

  std::array<std::string, 8> pullDownItems;
  int pullDownCount = 0;

  void setPullDown(std::initializer_list<const char*> items);
};

inline constexpr std::uint8_t kMenuItemAttr = 14;
inline constexpr std::uint8_t kMenuHighlightAttr = 47;
inline constexpr int kPullDownSlot = 99;

// Draws the bar on the row and walks it until Enter; returns menuBarCurrent.
// With menuMoved raised it draws once, lowers it and returns without a key.
int runMenuBar(Console& console, MenuState& menu, int row);

// Opens a pull-down of menu.pullDownItems with its frame's top-left corner
// at (x, y). Returns the chosen item, or 0 after Esc or a move sideways
// (which also moves menuBarCurrent and raises menuMoved).
int runPullDown(Console& console, WindowSlots& windows, MenuState& menu, int x, int y,
                int initial);

}  // namespace vorn
