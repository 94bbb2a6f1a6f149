#include "effects/typewriter.h"

namespace vorn {

namespace {
constexpr std::uint8_t kFade[4] = {1, 9, 11, 15};  // tail to front of the head
}

void writeFaded(Console& c, std::string_view s) {
  const long n = static_cast<long>(s.size());
  for (long r = 1; r <= n; ++r) {
    int ahead = 0;  // characters written beyond s[r]
    for (int k = 0; k < 4; ++k) {
      if (r + k > n) break;
      c.currentAttr = kFade[k];
      c.writeChar(static_cast<std::uint8_t>(s[static_cast<std::size_t>(r + k - 1)]));
      ahead = k;
    }
    c.pause(50);
    for (int k = 0; k < ahead; ++k) c.writeChar(8);
  }
}

void writeFadedLine(Console& c, std::string_view s) {
  writeFaded(c, s);
  c.newLine();
}

int centredColumn(std::size_t n) { return 40 - static_cast<int>(n / 2); }

void writeCentredFaded(Console& c, int row, std::string_view s) {
  c.moveCursor(centredColumn(s.size()), row);
  writeFaded(c, s);
}

void writeCentred(Console& c, int row, std::string_view s) {
  c.moveCursor(centredColumn(s.size()), row);
  c.writeText(s);
}

}  // namespace vorn
