// The terminal's capabilities from the terminfo entries of this machine,
// and the renderer's options chosen from them.
#include <gtest/gtest.h>

#include <string>

#include "platform/capabilities.h"

namespace vorn {
namespace {

const char* modeName(ColourMode m) {
  switch (m) {
    case ColourMode::Ansi16: return "16";
    case ColourMode::Ansi256: return "256";
    case ColourMode::TrueColour: return "24bit";
  }
  return "?";
}

TEST(Capabilities, FromTheTerminfoEntriesOfCommonTerminals) {
  struct Case {
    const char* term;
    bool entry, alternateScreen, cursorShapes, scrollRegions, backgroundErase;
    const char* mode;  // without COLORTERM
    bool repeatGlyphs;  // rep, as the glyph and ESC[Nb
  };
  const Case cases[] = {
      {"xterm-256color", true, true, true, true, true, "256", true},
      {"xterm-direct", true, true, true, true, true, "24bit", true},
      {"screen-256color", true, true, false, true, false, "256", false},
      {"tmux-256color", true, true, true, true, false, "256", false},
      {"rxvt-unicode-256color", true, true, false, true, true, "256", false},
      {"xterm", true, true, true, true, true, "16", true},
      {"linux", true, false, false, true, true, "16", false},
      // vt100 has a scroll region but no line insert and delete.
      {"vt100", true, false, false, false, false, "16", false},
      {"vt220", true, false, false, true, false, "16", false},
      // No entry here (a newer terminal over ssh): taken as xterm-compatible.
      {"vornapp-no-such-terminal", false, true, true, true, true, "16", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const TerminalCapabilities caps = readCapabilities(c.term, nullptr);
    ASSERT_EQ(caps.hasEntry, c.entry) << "(Debian's ncurses-term has the entries of the less common terminals)";
    EXPECT_EQ(caps.alternateScreen, c.alternateScreen);
    EXPECT_EQ(caps.cursorShapes, c.cursorShapes);
    EXPECT_EQ(caps.scrollRegions, c.scrollRegions);
    EXPECT_EQ(caps.backgroundErase, c.backgroundErase);
    EXPECT_EQ(caps.repeatGlyphs, c.repeatGlyphs);
    EXPECT_STREQ(modeName(chooseColourMode(caps, nullptr)), c.mode);
    // COLORTERM announces 24-bit colour for any of them.
    for (const char* ct : {"truecolor", "24bit"})
      EXPECT_EQ(chooseColourMode(readCapabilities(c.term, ct), nullptr), ColourMode::TrueColour) << ct;
    for (const char* ct : {"", "yes", "256", "TRUECOLOR"})
      EXPECT_STREQ(modeName(chooseColourMode(readCapabilities(c.term, ct), nullptr)), c.mode) << ct;

    const RenderOptions o = renderOptionsFor(caps, nullptr);
    EXPECT_EQ(o.alternateScreen, c.alternateScreen);
    EXPECT_EQ(o.cursorShapes, c.cursorShapes);
    EXPECT_EQ(o.scrollRegions, c.scrollRegions);
    EXPECT_EQ(o.backgroundErase, c.backgroundErase);
    EXPECT_EQ(o.repeatGlyphs, c.repeatGlyphs);
    EXPECT_STREQ(modeName(o.colour), c.mode);
  }
  EXPECT_GE(readCapabilities("xterm-256color", nullptr).colours, 256);
  EXPECT_EQ(readCapabilities("linux", nullptr).colours, 8);
  EXPECT_EQ(readCapabilities("vt100", nullptr).colours, 0);
}

TEST(Capabilities, VornappColoursOverridesTheChoice) {
  const TerminalCapabilities vt100 = readCapabilities("vt100", nullptr);
  const TerminalCapabilities direct = readCapabilities("xterm-direct", nullptr);
  EXPECT_EQ(chooseColourMode(vt100, "24bit"), ColourMode::TrueColour);
  EXPECT_EQ(chooseColourMode(vt100, "256"), ColourMode::Ansi256);
  EXPECT_EQ(chooseColourMode(direct, "16"), ColourMode::Ansi16);
  EXPECT_EQ(chooseColourMode(direct, "256"), ColourMode::Ansi256);
  // Values that are none of the three change nothing.
  for (const char* v : {"", "8", "truecolor", "24BIT", " 16"}) {
    EXPECT_EQ(chooseColourMode(vt100, v), ColourMode::Ansi16) << v;
    EXPECT_EQ(chooseColourMode(direct, v), ColourMode::TrueColour) << v;
  }
  EXPECT_EQ(renderOptionsFor(vt100, "256").colour, ColourMode::Ansi256);
}

TEST(Capabilities, DumbOrNoTermIsRefusedInOneLine) {
  for (const char* term : {static_cast<const char*>(nullptr), "", "dumb"}) {
    SCOPED_TRACE(term ? term : "unset");
    const std::string r = terminalRefusal(term);
    EXPECT_EQ(r.rfind("vornapp: ", 0), 0u) << r;
    EXPECT_EQ(r.find('\n'), std::string::npos);
    EXPECT_NE(r.find("TERM"), std::string::npos);
  }
  for (const char* term : {"xterm-256color", "linux", "vt100", "vornapp-no-such-terminal", "dumb-ish"})
    EXPECT_EQ(terminalRefusal(term), "") << term;
  // What the capabilities would be (the refusal comes first): no entry is
  // looked up for an empty TERM; dumb's own entry has neither an alternate
  // screen nor scroll regions nor colours.
  for (const char* term : {static_cast<const char*>(nullptr), ""}) {
    const TerminalCapabilities none = readCapabilities(term, nullptr);
    EXPECT_FALSE(none.hasEntry);
    EXPECT_TRUE(none.alternateScreen && none.cursorShapes && none.scrollRegions);
  }
  const TerminalCapabilities dumb = readCapabilities("dumb", nullptr);
  EXPECT_TRUE(dumb.hasEntry);
  EXPECT_FALSE(dumb.alternateScreen || dumb.scrollRegions || dumb.cursorShapes);
  EXPECT_EQ(chooseColourMode(dumb, nullptr), ColourMode::Ansi16);
}

}  // namespace
}  // namespace vorn
