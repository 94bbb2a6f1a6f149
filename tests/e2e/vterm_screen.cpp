#include "e2e/vterm_screen.h"

#include <vterm.h>

#include <cstdint>
#include <sstream>

#include "platform/render.h"
#include "page/cp437.h"

namespace vorn::e2e {

namespace {

int pcColour(const VTermColor& c, bool foreground, ColourReading colours) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    if (c.indexed.idx < 16) return pcColourOfIndex(c.indexed.idx);
    if (colours == ColourReading::AnsiOnly) return -2;
    // A 256-colour terminal gets each VGA colour as one fixed index.
    for (int i = 0; i < 16; ++i)
      if (xtermIndexOf(i) == c.indexed.idx) return i;
    return -2;
  }
  if (colours == ColourReading::AnsiOnly) return -2;
  const std::uint32_t rgb = (static_cast<std::uint32_t>(c.rgb.red) << 16) |
                            (static_cast<std::uint32_t>(c.rgb.green) << 8) | c.rgb.blue;
  for (int i = 0; i < 16; ++i)
    if (kVgaPalette[static_cast<std::size_t>(i)] == rgb) return i;
  return -2;
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns, ColourReading colours,
                         const std::function<void(VTerm*, VTermScreen*)>& setup)
    : rows_(rows), columns_(columns), colours_(colours) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  if (setup) setup(vt_, screen_);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

void VtermScreen::feed(std::string_view utf8) {
  pending_.append(utf8);
  std::size_t cut = pending_.size();
  for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
    const auto b = static_cast<unsigned char>(pending_[pending_.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (need > back) cut = pending_.size() - back;
    break;
  }
  vterm_input_write(vt_, pending_.data(), cut);
  pending_.erase(0, cut);
}

ScreenCell VtermScreen::cell(int x, int y) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &c);
  ScreenCell s;
  s.glyph = c.chars[0] != 0 ? c.chars[0] : U' ';
  s.fg = pcColour(c.fg, true, colours_);
  s.bg = pcColour(c.bg, false, colours_);
  s.blink = c.attrs.blink != 0;
  s.bold = c.attrs.bold != 0;
  return s;
}

std::string VtermScreen::rowText(int y) const {
  std::string s;
  for (int x = 1; x <= columns_; ++x) s += cell(x, y).utf8();
  return s;
}

std::string VtermScreen::screenText() const {
  std::string all;
  for (int y = 1; y <= rows_; ++y) {
    std::string r = rowText(y);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    all += r;
    if (y < rows_) all += '\n';
  }
  return all;
}

void VtermScreen::cursorPosition(CursorState& c) const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  c.x = pos.col + 1;
  c.y = pos.row + 1;
}

bool VtermScreen::hasText(std::string_view text) const {
  for (int y = 1; y <= rows_; ++y)
    if (rowText(y).find(text) != std::string::npos) return true;
  return screenText().find(text) != std::string::npos;
}

std::string VtermScreen::dumpRows() const {
  std::ostringstream o;
  for (int y = 1; y <= rows_; ++y) o << (y < 10 ? " " : "") << y << "|" << rowText(y) << "|\n";
  return o.str();
}

bool matchesImage(const ScreenImage& image, int top, int bottom,
                  const std::function<bool(int, int, vorn::Cell)>& shows,
                  const std::function<ScreenCell(int, int)>& cellAt, const std::function<std::string()>& dump,
                  std::string* why) {
  for (int y = top; y <= bottom; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const vorn::Cell want = image.cell(x, y);
      if (shows(x, y, want)) continue;
      if (why != nullptr) {
        const ScreenCell c = cellAt(x, y);
        std::ostringstream o;
        o << "cell (" << x << "," << y << ") shows '" << c.utf8() << "' fg " << c.fg << " bg " << c.bg
          << (c.blink ? " blink" : "") << ", expected byte " << int(want.ch) << " attr " << int(want.attr) << "\n"
          << dump();
        *why = o.str();
      }
      return false;
    }
  }
  return true;
}

}  // namespace vorn::e2e
