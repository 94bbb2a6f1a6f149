// Curtains that slide pictures up and down, the random dissolve, the
// blinking " Tap ENTER " prompt and the blanking of the menu row.
#pragma once

#include <array>
#include <cstdint>

#include "screen/console.h"

namespace vorn {

inline constexpr std::array<std::uint8_t, 20> tapEnterColours = {
    8, 2, 10, 15, 10, 2, 8, 1, 9, 11, 15, 11, 9, 1, 8, 4, 12, 15, 12, 4};

// Slides picture (from its row firstRow on) up until its first row rests on
// page row top + 1; rows 1..top are never touched. 25 - top frames of 10 ms.
void curtainRise(Console& console, const ScreenImage& picture, int firstRow, int top);
// Slides it down off the page; with clearVacated each row it leaves is
// blanked in currentAttr.
void curtainSink(Console& console, const ScreenImage& picture, int firstRow, int top,
                 bool clearVacated);
// Blinks " Tap ENTER " on row 25 until Enter is read.
void waitTapEnter(Console& console);
// Dissolves image in over the page, waits for Enter, dissolves back.
void dissolveShow(Console& console, const ScreenImage& image);
// Blanks columns 2-79 of row 2 in currentAttr.
void clearMenuRow(Console& console);

}  // namespace vorn
