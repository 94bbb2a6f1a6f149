// The renderer's output fed to a terminal emulator shows, frame by frame,
// exactly the page the model presented: whole runs of the program, inline
// and full-screen, with no program and no pty in between.
#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"
#include "e2e/model_run.h"
#include "platform/render.h"
#include "platform/render_cp437.h"

namespace vorn::e2e {
namespace {

// Keeps every display the program presents.
class RecordingPlatform : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  void present(const Display& d) override {
    frames.push_back(d);
    HeadlessPlatform::present(d);
  }
  std::vector<Display> frames;
};

std::vector<Display> framesOf(const std::string& keys, std::optional<std::uint64_t> breakAt = std::nullopt) {
  RecordingPlatform platform(keys);
  platform.recordDisplays = false;
  if (breakAt) platform.pushBreakAt(*breakAt);
  Console console(platform);
  auto files = makeSystemFileLayer();
  Context context(console, *files, buildSettings());
  try {
    runVornapp(context);
  } catch (const KeysExhausted&) {
  }
  return platform.frames;
}

struct Emulator {
  VTerm* vt;
  VTermScreen* screen;
  bool alt = false;
  static int onProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_ALTSCREEN) static_cast<Emulator*>(user)->alt = val->boolean != 0;
    return 1;
  }
  Emulator(int rows, int cols) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    static const VTermScreenCallbacks cb = {nullptr, nullptr, nullptr, &Emulator::onProp,
                                            nullptr, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen, &cb, this);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }
  void feed(const std::string& s) { vterm_input_write(vt, s.data(), s.size()); }
  VTermScreenCell at(int x, int y) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{y - 1, x - 1}, &c);
    return c;
  }
};

int colourOf(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return pcColourOfIndex(c.indexed.idx);
  const std::uint32_t rgb = (std::uint32_t{c.rgb.red} << 16) | (std::uint32_t{c.rgb.green} << 8) | c.rgb.blue;
  for (int i = 0; i < 16; ++i)
    if (kVgaPalette[static_cast<std::size_t>(i)] == rgb) return i;
  return -2;
}

// The first cell where the emulator differs from the display, or "".
std::string difference(Emulator& e, const Display& d, int firstRow) {
  const bool inl = !d.fullScreen;
  const int top = inl ? firstRow : 1;
  for (int y = 1; y <= 25; ++y) {
    if (inl && top + y - 1 > 25) break;
    for (int x = 1; x <= 80; ++x) {
      const Cell want = d.page.cell(x, y);
      const VTermScreenCell got = e.at(x, top + y - 1);
      const char32_t glyph = (want.ch == 0 || want.ch == 255) ? U' ' : cp437::toUnicode(want.ch);
      int fg = want.attr & 15, bg = (want.attr >> 4) & 7;
      if (inl) {
        if ((want.attr & 0x7F) == 7) fg = -1;
        if (bg == 0) bg = -1;
      }
      const char32_t shown = got.chars[0] != 0 ? got.chars[0] : U' ';
      if (shown != glyph || colourOf(got.fg, true) != fg || colourOf(got.bg, false) != bg ||
          (got.attrs.blink != 0) != ((want.attr & 0x80) != 0)) {
        std::ostringstream o;
        o << "cell " << x << "," << y << ": shows U+" << std::hex << std::uint32_t(shown) << std::dec << " fg "
          << colourOf(got.fg, true) << " bg " << colourOf(got.bg, false) << ", page has " << int(want.ch) << "/"
          << int(want.attr);
        return o.str();
      }
    }
  }
  if (!d.cursorHidden()) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(e.vt), &pos);
    const int wantRow = inl ? top + d.cursorY - 1 : d.cursorY;
    if (pos.row + 1 != wantRow || pos.col + 1 != d.cursorX)
      return "cursor at " + std::to_string(pos.col + 1) + "," + std::to_string(pos.row + 1);
  }
  return {};
}

void replay(const std::vector<Display>& frames, ColourMode mode) {
  Emulator e(25, 80);
  e.feed("$ vornapp\r\n");
  Renderer r(RenderOptions{mode, true});
  for (std::size_t i = 0; i < frames.size(); ++i) {
    e.feed(r.render(frames[i]));
    ASSERT_EQ(e.alt, frames[i].fullScreen) << "frame " << i;
    const std::string diff = difference(e, frames[i], 2);
    ASSERT_EQ(diff, "") << "frame " << i << " of " << frames.size();
  }
}

TEST(RenderReplay, EveryFrameOfARunShowsThePage) {
  struct Run {
    const char* name;
    std::string keys;
    std::optional<std::uint64_t> breakAt;
  };
  const Run runs[] = {
      {"refusal", "n\r", {}},
      {"break at the question", "", 60000},
      {"pull-downs and Quit", "y\r\r" + pcKey(77) + pcKey(77) + "\x1b" + pcKey(75) + pcKey(75) + pcKey(75) + "\r\r", {}},
      {"break on the main screen", "y\r", 60000},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const auto frames = framesOf(run.keys, run.breakAt);
    ASSERT_GT(frames.size(), 1u);
    for (ColourMode mode : {ColourMode::Ansi16, ColourMode::TrueColour}) replay(frames, mode);
  }
}

}  // namespace
}  // namespace vorn::e2e
