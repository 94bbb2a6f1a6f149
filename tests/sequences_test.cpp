// The ANSI-BBS list as the door's checks read it: what a BBS client may be
// sent passes, and each thing a full terminal is sent but a BBS client is
// not (extended colours, the alternate screen, cursor shapes, scroll
// regions, REP, requests other than the cursor position and the device
// attributes) is refused. Every sequence the writer builds
// for a BBS client's vocabulary is in the list.
#include <gtest/gtest.h>

#include <string>

#include "platform/sequences.h"

namespace vorn {
namespace {

// CSI params final of a built sequence.
bool allowed(const std::string& s, bool requests = true) {
  EXPECT_TRUE(seq::startsWithCsi(s)) << s;
  return seq::ansiBbs::allows(std::string_view(s).substr(2, s.size() - 3), s.back(), requests);
}

TEST(AnsiBbsList, HoldsWhatABbsClientIsSent) {
  const std::string sent[] = {
      seq::resetPen(),         seq::sgr("0;1;5;37;40"), seq::sgr("1;33;44"), seq::sgr(""),
      seq::cursorPosition(1, 1), seq::cursorPosition(25, 80), seq::cursorPosition(7, 1),
      seq::cursorUp(1),        seq::cursorDown(3),      seq::cursorForward(12), seq::cursorBack(2),
      seq::eraseScreen(),      seq::eraseLineEnd(),     seq::insertLines(1),   seq::deleteLines(24),
      seq::cursorVisible(true), seq::cursorVisible(false), seq::autowrap(true), seq::autowrap(false),
  };
  for (const std::string& s : sent) EXPECT_TRUE(allowed(s, false)) << s.substr(1);
  // The two requests a BBS client answers go only where requests may.
  for (const std::string& s : {seq::cursorPositionRequest(), seq::deviceAttributesRequest()}) {
    EXPECT_TRUE(allowed(s)) << s.substr(1);
    EXPECT_FALSE(allowed(s, false)) << s.substr(1);
  }
}

TEST(AnsiBbsList, RefusesWhatOnlyAFullTerminalIsSent) {
  Pen from, to;
  to.fg = 9;
  PenDialect full;
  full.colour = ColourMode::TrueColour;
  const std::string refused[] = {
      seq::penChange(from, to, true, full), seq::sgr("38;5;63"), seq::sgr("39"), seq::sgr("49"), seq::sgr("25"),
      seq::sgr("22"), seq::sgr("90"), seq::alternateScreen(true), seq::alternateScreen(false),
      seq::cursorShape(1), seq::cursorShape(0), seq::scrollRegion(2, 24), seq::wholeScreenRegion(),
      seq::repeatGlyph(5), seq::eraseScreen().replace(2, 1, "0"),
      "\x1b[2K", "\x1b[0H", "\x1b[1;0H", "\x1b[1;2;3H", "\x1b[0A", "\x1b[1;2B", "\x1b[?1h", "\x1b[25h",
      "\x1b[?25;7h", "\x1b[5n", "\x1b[1:2m",
  };
  for (const std::string& s : refused) EXPECT_FALSE(allowed(s)) << s.substr(1);
}

}  // namespace
}  // namespace vorn
