#include "platform/pen.h"

namespace vorn {

const std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The nearest colour of the xterm 256-colour cube (16-231) and grey ramp
// (232-255) to each VGA colour; the first 16 follow the user's theme.
constexpr int kXterm256Of[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

void add(std::string& codes, const std::string& c) {
  if (!codes.empty()) codes += ';';
  codes += c;
}

std::string rgb(std::uint32_t c) {
  return std::to_string(c >> 16) + ";" + std::to_string((c >> 8) & 0xFF) + ";" + std::to_string(c & 0xFF);
}

std::string foreground(int c, ColourMode mode) {
  if (mode == ColourMode::TrueColour) return "38;2;" + rgb(kVgaPalette[static_cast<std::size_t>(c)]);
  if (mode == ColourMode::Ansi256) return "38;5;" + std::to_string(kXterm256Of[c]);
  return std::to_string(c < 8 ? 30 + kAnsiOf[c] : 90 + kAnsiOf[c - 8]);
}

std::string background(int c, ColourMode mode) {
  if (mode == ColourMode::TrueColour) return "48;2;" + rgb(kVgaPalette[static_cast<std::size_t>(c & 7)]);
  if (mode == ColourMode::Ansi256) return "48;5;" + std::to_string(kXterm256Of[c & 7]);
  return std::to_string(40 + kAnsiOf[c & 7]);
}

std::string bbsCodes(Pen from, const Pen& to, bool fromReset, const PenDialect& d) {
  // Losing brightness or blink takes a reset.
  if (!fromReset && ((from.fg >= 8 && to.fg < 8) || (from.blink && !to.blink))) fromReset = true;
  if (fromReset) from = Pen{7, 0, false};
  const bool name = fromReset && d.nameAfterReset;
  const bool bright = to.fg >= 8 && from.fg < 8;
  const bool blink = to.blink && !from.blink;
  std::string codes;
  if (fromReset) add(codes, "0");
  if (bright) add(codes, "1");
  if (blink && d.attributesFirst) add(codes, "5");
  if ((to.fg & 7) != (from.fg & 7) || name || (bright && d.nameBrightGrey && (to.fg & 7) == 7))
    add(codes, std::to_string(30 + kAnsiOf[to.fg & 7]));
  if (to.bg != from.bg || name) add(codes, std::to_string(40 + kAnsiOf[to.bg & 7]));
  if (blink && !d.attributesFirst) add(codes, "5");
  return codes;
}

}  // namespace

int ansiIndexOf(int pcColour) { return kAnsiOf[pcColour & 7]; }

int xtermIndexOf(int vgaColour) { return kXterm256Of[vgaColour & 15]; }

Pen penOfAttribute(std::uint8_t attr) {
  return Pen{static_cast<std::int8_t>(attr & 0x0F), static_cast<std::int8_t>((attr >> 4) & 0x07), (attr & 0x80) != 0};
}

std::string penCodes(const Pen& from, const Pen& to, bool fromReset, const PenDialect& d) {
  if (d.ansiBbs) return bbsCodes(from, to, fromReset, d);
  std::string codes;
  if (fromReset) {
    add(codes, "0");
    if (to.fg >= 0) add(codes, foreground(to.fg, d.colour));
    if (to.bg >= 0) add(codes, background(to.bg, d.colour));
    if (to.blink) add(codes, "5");
    return codes;
  }
  if (to.fg != from.fg) add(codes, to.fg < 0 ? std::string("39") : foreground(to.fg, d.colour));
  if (to.bg != from.bg) add(codes, to.bg < 0 ? std::string("49") : background(to.bg, d.colour));
  if (to.blink != from.blink) add(codes, to.blink ? "5" : "25");
  return codes;
}

}  // namespace vorn
