// Typed-out text with a four-character head that fades from white to blue,
// and centred text on a row.
#pragma once

#include <string>
#include <string_view>

#include "screen/console.h"

namespace vorn {

// Types s at the cursor, 50 ms a character; leaves it blue and currentAttr 1.
void writeFaded(Console& console, std::string_view s);
void writeFadedLine(Console& console, std::string_view s);
// Types s from column 40 - len/2 of the row.
void writeCentredFaded(Console& console, int row, std::string_view s);
// Writes s from the same column in currentAttr, at once.
void writeCentred(Console& console, int row, std::string_view s);
// The column where a centred text of n characters starts (0 or less: none).
int centredColumn(std::size_t n);

}  // namespace vorn
