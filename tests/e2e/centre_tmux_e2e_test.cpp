// The page in a terminal larger than 80x25, in tmux: centred while
// full-screen, the question and the farewell at the shell's cursor, and
// centred again after a resize.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/model_run.h"
#include "e2e/tmux_session.h"
#include "e2e/tmux_steps.h"
#include "page/cp437.h"

namespace vorn::e2e {
namespace {

const std::string kCommand = std::string(VORNAPP_BINARY);

std::vector<std::u32string> lines(const std::string& pane) {
  std::vector<std::u32string> out;
  std::istringstream in(pane);
  std::string line;
  while (std::getline(in, line)) {
    std::u32string u;
    for (std::size_t i = 0; i < line.size();) {
      const auto b = static_cast<unsigned char>(line[i]);
      const int n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      char32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
      for (int k = 1; k < n && i + static_cast<std::size_t>(k) < line.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(line[i + static_cast<std::size_t>(k)]) & 0x3F);
      u.push_back(cp);
      i += static_cast<std::size_t>(n);
    }
    out.push_back(u);
  }
  return out;
}

// "" when the pane shows the page's glyphs with its top-left cell at
// (left, top) and nothing around it; else the first difference.
std::string pageAt(const std::string& pane, const ScreenImage& page, int left, int top, int columns, int rows) {
  const std::vector<std::u32string> text = lines(pane);
  auto at = [&](int x, int y) -> char32_t {
    if (y < 1 || y > static_cast<int>(text.size())) return U' ';
    const std::u32string& l = text[static_cast<std::size_t>(y - 1)];
    return x <= static_cast<int>(l.size()) ? l[static_cast<std::size_t>(x - 1)] : U' ';
  };
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= columns; ++x) {
      char32_t want = U' ';
      const int px = x - left + 1, py = y - top + 1;
      if (px >= 1 && px <= kColumns && py >= 1 && py <= kRows) {
        const std::uint8_t b = page.cell(px, py).ch;
        want = (b == 0 || b == 255) ? U' ' : cp437::toUnicode(b);
      }
      const char32_t got = at(x, y) == U'\u00A0' ? U' ' : at(x, y);
      if (got != want)
        return "column " + std::to_string(x) + ", row " + std::to_string(y) + " shows U+" + std::to_string(got) +
               ", wanted U+" + std::to_string(want);
    }
  }
  return {};
}

TEST(CentredTmux, ThePageStandsInTheMiddleOfA120x40TerminalAndAfterAResize) {
  TmuxSession t({}, 120, 40);
  t.type(kCommand + "; echo rc=$?");
  t.keys({"Enter"});
  // The question inline, on the line below the prompt.
  ASSERT_TRUE(t.waitForText("Do you wear sportshoes (Y/N) ?")) << t.capture();
  EXPECT_EQ(lines(t.capture())[1].substr(0, 5), U"Do yo");
  t.type("y");
  t.keys({"Enter"});
  std::string why;
  auto shows = [&](const std::string& keys, int left, int top, int columns, int rows) {
    const ScreenImage want = modelPageAfter(keys);
    return t.waitUntil([&](const std::string& pane) {
      why = pageAt(pane, want, left, top, columns, rows);
      return why.empty();
    });
  };
  // Columns 21-100, rows 8-32.
  ASSERT_TRUE(shows("y\r", 21, 8, 120, 40)) << why << "\n" << t.capture();
  // The bar and a pull-down answer as at 80x25.
  t.keys({"Right"});
  t.keys({"Enter"});
  ASSERT_TRUE(shows("y\r" + pcKey(77) + "\r", 21, 8, 120, 40)) << why << "\n" << t.capture();
  t.keys({"Escape"});
  ASSERT_TRUE(shows("y\r" + pcKey(77) + "\r\x1b", 21, 8, 120, 40)) << why << "\n" << t.capture();
  // Smaller while full-screen: centred again, the area around it cleared.
  t.resize(100, 30);
  ASSERT_TRUE(shows("y\r" + pcKey(77) + "\r\x1b", 11, 3, 100, 30)) << why << "\n" << t.capture();
  t.resize(120, 40);
  ASSERT_TRUE(shows("y\r" + pcKey(77) + "\r\x1b", 21, 8, 120, 40)) << why << "\n" << t.capture();
  // Quit: the farewell below the prompt and the question, as at 80x25.
  t.keys({"Left"});
  t.keys({"Left"});
  ASSERT_NO_FATAL_FAILURE(quitToTheShell(t));
  const std::string pane = t.capture();
  const std::string expected = "$ " + kCommand + "; echo rc=$?\nDo you wear sportshoes (Y/N) ? Y\n"
                               "Thank you for using the VORN Application Maker 3.00\nrc=0\n$";
  EXPECT_EQ(pane.rfind(expected, 0), 0u) << pane;
}

}  // namespace
}  // namespace vorn::e2e
