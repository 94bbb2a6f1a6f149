#include "screen/windows.h"

namespace vorn {

namespace {
constexpr std::uint8_t kTopLeft = 218, kTopRight = 191, kBottomLeft = 192, kBottomRight = 217;
constexpr std::uint8_t kHorizontal = 196, kVertical = 179;
}  // namespace

bool WindowSlots::holds(int slot) const {
  return slot >= 1 && slot <= kSlotCount && slots_[static_cast<std::size_t>(slot)] != nullptr;
}

void WindowSlots::openWindow(Console& c, int slot, int x1, int y1, int x2, int y2, bool shadow) {
  if (slot >= 1 && slot <= kSlotCount) {
    auto image = std::make_unique<ScreenImage>();
    c.savePage(*image);
    slots_[static_cast<std::size_t>(slot)] = std::move(image);
  }
  // The writes go in this order on purpose: on narrow windows later writes
  // cover earlier ones, and putCell drops whatever falls off the page.
  c.putCell(x1, y1, 15, kTopLeft);
  c.putCell(x2, y1, 15, kTopRight);
  c.putCell(x1, y2, 15, kBottomLeft);
  c.putCell(x2, y2, 15, kBottomRight);
  for (int k = 1; k <= 3; ++k) {
    std::uint8_t a = k == 1 ? 15 : 10;
    c.putCell(x1 + k, y1, a, kHorizontal);
    c.putCell(x2 - k, y1, a, kHorizontal);
    c.putCell(x1 + k, y2, a, kHorizontal);
    c.putCell(x2 - k, y2, a, kHorizontal);
  }
  c.putCell(x1, y1 + 1, 10, kVertical);
  c.putCell(x1, y2 - 1, 10, kVertical);
  c.putCell(x2, y1 + 1, 10, kVertical);
  c.putCell(x2, y2 - 1, 10, kVertical);
  for (int x = x1 + 4; x <= x2 - 4; ++x) c.putCell(x, y1, 2, kHorizontal);
  for (int x = x1 + 4; x <= x2 - 4; ++x) c.putCell(x, y2, 2, kHorizontal);
  for (int y = y1 + 2; y <= y2 - 2; ++y) c.putCell(x1, y, 2, kVertical);
  for (int y = y1 + 2; y <= y2 - 2; ++y) c.putCell(x2, y, 2, kVertical);
  for (int x = x1 + 1; x <= x2 - 1; ++x)
    for (int y = y1 + 1; y <= y2 - 1; ++y) c.putCell(x, y, 14, ' ');
  if (shadow) {
    for (int x = x1 + 2; x <= x2 + 2; ++x) c.shadeCell(x, y2 + 1);
    for (int y = y1 + 1; y <= y2; ++y) {
      c.shadeCell(x2 + 1, y);
      c.shadeCell(x2 + 2, y);
    }
  }
}

void WindowSlots::closeWindow(Console& c, int slot) {
  if (!holds(slot)) return;
  auto& image = slots_[static_cast<std::size_t>(slot)];
  c.restorePage(*image);
  image.reset();
}

}  // namespace vorn
