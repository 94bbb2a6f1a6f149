// What the user's terminal can do, from its terminfo entry (libtinfo's
// low-level calls only: the program writes its own sequences), and the
// renderer's options that follow from it.
#pragma once

#include <string>

#include "platform/render.h"

namespace vorn {

struct TerminalCapabilities {
  bool hasEntry = false;         // TERM has a terminfo entry on this machine
  bool alternateScreen = true;   // smcup and rmcup
  int colours = 8;               // colors (0: the entry names none)
  bool directColour = false;     // the RGB or Tc flag, or COLORTERM truecolor / 24bit
  bool cursorShapes = true;      // Ss (DECSCUSR)
  bool scrollRegions = true;     // csr, with il and dl to move lines inside the region
  bool backgroundErase = true;   // bce: erasing fills with the pen's background
  // rep in ECMA-48's form, the glyph then ESC[Nb (xterm's entries; not
  // tmux-256color, screen or the Linux console). A TERM without an entry
  // does without it.
  bool repeatGlyphs = false;
};

// Why the program cannot run on a terminal of this TERM: one line
// "vornapp: ..." without its newline, or empty when it can. TERM unset,
// empty or "dumb" (a terminal that cannot place the cursor) is refused; any
// other TERM is not, with or without an entry.
std::string terminalRefusal(const char* term);

// The capabilities of TERM's entry; a TERM without one is taken as an
// xterm-compatible terminal (alternate screen, cursor shapes, scroll
// regions, background erase, 16 colours). colorTerm is COLORTERM's value (may be null).
TerminalCapabilities readCapabilities(const char* term, const char* colorTerm);

// 24-bit where it is announced, 256 colours where the entry has at least
// 256 but no 24-bit, 16 below. An override ("16", "256" or "24bit", from
// VORNAPP_COLOURS) wins; any other override value is ignored.
ColourMode chooseColourMode(const TerminalCapabilities& caps, const char* override);

RenderOptions renderOptionsFor(const TerminalCapabilities& caps, const char* colourOverride);

// The same for this process: TERM, COLORTERM and VORNAPP_COLOURS.
RenderOptions renderOptionsFromEnvironment();

}  // namespace vorn
