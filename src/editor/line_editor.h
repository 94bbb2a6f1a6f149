// The single-line input field: a cyan bar at the cursor, edited in place,
// drawn again in yellow when Enter (or Esc) ends it.
#pragma once

#include <string>

#include "screen/console.h"

namespace vorn {

enum class EditVariant { Text, Upper, Masked };

inline constexpr std::uint8_t kFieldEditAttr = 63;
inline constexpr std::uint8_t kFieldDoneAttr = 14;
inline constexpr std::uint8_t kMaskChar = 254;

// Edits text in a field of maxLength cells that starts at the cursor.
void editField(Console& console, std::string& text, int maxLength, EditVariant variant);

inline void editText(Console& c, std::string& text, int maxLength) {
  editField(c, text, maxLength, EditVariant::Text);
}
// Letters come out upper case.
inline void editUpper(Console& c, std::string& text, int maxLength) {
  editField(c, text, maxLength, EditVariant::Upper);
}
// Starts empty, shows a block for each character, ends on Enter only.
inline void editMasked(Console& c, std::string& text, int maxLength) {
  editField(c, text, maxLength, EditVariant::Masked);
}

}  // namespace vorn
