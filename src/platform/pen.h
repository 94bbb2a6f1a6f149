// The pen of a terminal cell (its colours and blink) and the SGR sequence
// that changes it, in each dialect the program writes: the ANSI-BBS subset
// of BBS clients and ANSI art files, and the ANSI of a Unicode terminal in
// 16, 256 or 24-bit colours. The renderer and the exporters both take their
// colour changes from penCodes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorn {

enum class ColourMode {
  Ansi16,      // the 16 ANSI colours, PC colour order mapped to ANSI's
  Ansi256,     // each VGA colour as its nearest of the xterm 256-colour cube and grey ramp
  TrueColour,  // the exact VGA palette as 24-bit colours
};

// The VGA palette, 0xRRGGBB, in PC colour order.
extern const std::array<std::uint32_t, 16> kVgaPalette;

// The ANSI colour number (0-7) of a PC colour's low three bits: PC 1 blue
// is ANSI 4, PC 4 red is ANSI 1.
int ansiIndexOf(int pcColour);
// The xterm 256-colour index used for each VGA colour in Ansi256 mode.
int xtermIndexOf(int vgaColour);

struct Pen {
  std::int8_t fg = -1;  // PC colour 0-15; -1: the terminal's default colour
  std::int8_t bg = -1;  // PC colour 0-7; -1: the terminal's default colour
  bool blink = false;
  bool operator==(const Pen&) const = default;
};

// The pen of a PC attribute byte: foreground in bits 0-3, background in
// bits 4-6, blink in bit 7.
Pen penOfAttribute(std::uint8_t attr);

struct PenDialect {
  ColourMode colour = ColourMode::Ansi16;
  // Only SGR 0, 1, 5, 30-37 and 40-47 (colour is then unused): a bright
  // foreground is its colour in bold, and bold and blink are taken back by
  // a reset alone, after which the pen is light grey on black. Pens have
  // colours of their own here, never the default (-1).
  bool ansiBbs = false;
  // ANSI-BBS: after a reset both colours are named, for a peer whose
  // default colours are its user's rather than light grey on black.
  bool nameAfterReset = false;
  // ANSI-BBS: bright light grey is sent as 1;37 even where the pen is light
  // grey already, as not every peer takes its default foreground for light grey.
  bool nameBrightGrey = false;
  // ANSI-BBS: bold and blink before the colours (as the ANSI files are
  // written); otherwise blink comes after them.
  bool attributesFirst = false;
};

// The parameters of the SGR sequence (what stands between ESC[ and m) that
// takes a terminal's pen from `from` to `to`, in the dialect. fromReset: the
// parameters start with 0 and `from` does not count. Empty when the pen
// stays as it is.
std::string penCodes(const Pen& from, const Pen& to, bool fromReset, const PenDialect& dialect);

}  // namespace vorn
