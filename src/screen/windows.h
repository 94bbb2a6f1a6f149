// Framed windows drawn straight onto the page, with 99 numbered slots that
// keep the page as it was before a window opened.
#pragma once

#include <array>
#include <memory>

#include "screen/console.h"

namespace vorn {

class WindowSlots {
 public:
  static constexpr int kSlotCount = 99;

  // Saves the page into the slot (unless slot is 0), then draws the frame,
  // the blank interior and, if asked, the shadow.
  void openWindow(Console& console, int slot, int x1, int y1, int x2, int y2, bool shadow);
  // Restores the whole page from the slot and empties it. An empty slot or
  // a number outside 1-99 does nothing.
  void closeWindow(Console& console, int slot);
  bool holds(int slot) const;

 private:
  std::array<std::unique_ptr<ScreenImage>, kSlotCount + 1> slots_;
};

}  // namespace vorn
