#include "platform/capabilities.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/sequences.h"

// The terminfo interface last: its capability macros must meet none of ours.
#include <term.h>

namespace vorn {

namespace {

bool hasString(const char* name) {
  const char* s = tigetstr(name);
  return s != nullptr && s != reinterpret_cast<char*>(-1) && *s != '\0';
}

bool hasFlag(const char* name) { return tigetflag(name) > 0; }

// rep as the glyph (%p1%c) followed by CSI ... b: the renderer writes the
// glyph itself and then ESC[Nb.
bool repeatsInEcmaForm() {
  const char* s = tigetstr("rep");
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return false;
  const std::string_view v(s);
  return v.starts_with("%p1%c") && seq::startsWithCsi(v.substr(5)) && v.ends_with("b");
}

bool announcesDirectColour(const char* colorTerm) {
  if (colorTerm == nullptr) return false;
  const std::string_view v(colorTerm);
  return v == "truecolor" || v == "24bit";
}

}  // namespace

std::string terminalRefusal(const char* term) {
  if (term == nullptr || *term == '\0')
    return "vornapp: TERM is not set: the terminal's type is needed to draw on it";
  if (std::string_view(term) == "dumb")
    return "vornapp: TERM is dumb: this terminal cannot place the cursor, which a full-screen program needs";
  return {};
}

TerminalCapabilities readCapabilities(const char* term, const char* colorTerm) {
  TerminalCapabilities caps;
  caps.directColour = announcesDirectColour(colorTerm);
  if (term == nullptr || *term == '\0') return caps;

  // setupterm looks at a descriptor for the window size only; /dev/null
  // keeps it away from the terminal itself.
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  int status = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term, null, &status) == 0 && status == 1) {
    caps.hasEntry = true;
    caps.alternateScreen = hasString("smcup") && hasString("rmcup");
    const int n = tigetnum("colors");
    caps.colours = n > 0 ? n : 0;
    caps.directColour = caps.directColour || hasFlag("RGB") || hasFlag("Tc");
    caps.cursorShapes = hasString("Ss");
    // The renderer moves rows by inserting and deleting lines inside the
    // region: vt100 has the region but not the line moves.
    caps.scrollRegions = hasString("csr") && hasString("il") && hasString("dl");
    caps.backgroundErase = hasFlag("bce");
    caps.repeatGlyphs = repeatsInEcmaForm();
    TERMINAL* mine = set_curterm(previous);
    del_curterm(mine);
  }
  if (null >= 0) close(null);
  return caps;
}

ColourMode chooseColourMode(const TerminalCapabilities& caps, const char* override) {
  if (override != nullptr) {
    const std::string_view v(override);
    if (v == "16") return ColourMode::Ansi16;
    if (v == "256") return ColourMode::Ansi256;
    if (v == "24bit") return ColourMode::TrueColour;
  }
  if (caps.directColour) return ColourMode::TrueColour;
  if (caps.colours >= 256) return ColourMode::Ansi256;
  return ColourMode::Ansi16;
}

RenderOptions renderOptionsFor(const TerminalCapabilities& caps, const char* colourOverride) {
  RenderOptions o;
  o.colour = chooseColourMode(caps, colourOverride);
  o.alternateScreen = caps.alternateScreen;
  o.cursorShapes = caps.cursorShapes;
  o.scrollRegions = caps.scrollRegions;
  o.backgroundErase = caps.backgroundErase;
  o.repeatGlyphs = caps.repeatGlyphs;
  return o;
}

RenderOptions renderOptionsFromEnvironment() {
  return renderOptionsFor(readCapabilities(std::getenv("TERM"), std::getenv("COLORTERM")),
                          std::getenv("VORNAPP_COLOURS"));
}

}  // namespace vorn
