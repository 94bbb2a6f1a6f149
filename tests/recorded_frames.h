// Frames of the program's effects as the renderer is given them: the
// curtains of the Backdrop, of a picture page and of a form, and the
// dissolve of a gallery picture, each frame a full-screen display.
#pragma once

#include <string>
#include <vector>

#include "effects/transitions.h"
#include "pictures/pictures.h"
#include "support/headless.h"
#include "screen/console.h"

namespace vorn::frames {

// Keeps every display presented.
class Recorder : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  void present(const Display& d) override {
    shown.push_back(d);
    HeadlessPlatform::present(d);
  }
  std::vector<Display> shown;
};

struct Effect {
  std::string name;
  Display start;                // what the terminal shows before
  std::vector<Display> frames;  // one for each step of the effect
};

template <typename Steps>
Effect record(const std::string& name, const ScreenImage& startPage, Steps steps, const std::string& keys = {}) {
  Recorder platform(keys);
  platform.recordDisplays = false;
  Console console(platform);
  console.setFullScreen(true);
  console.setCursorShape(0x20, 0);
  console.page() = startPage;
  Effect e;
  e.name = name;
  e.start = console.display();
  steps(console);
  for (Display& d : platform.shown)
    if (e.frames.empty() || !(d.page == e.frames.back().page)) e.frames.push_back(d);
  return e;
}

inline ScreenImage sunk(const ScreenImage& page, const ScreenImage& picture, int firstRow) {
  Recorder platform;
  platform.recordDisplays = false;
  Console c(platform);
  c.page() = page;
  curtainSink(c, picture, firstRow, 3, false);
  return c.page();
}

// The curtains the program shows most: the Backdrop sinking and rising, a
// picture page (the member list) and a form coming in and going out.
inline std::vector<Effect> curtains() {
  using pictures::kBackdropRow;
  const ScreenImage& main = pictures::main();
  const ScreenImage empty = sunk(main, main, kBackdropRow);
  std::vector<Effect> all;
  all.push_back(record("Backdrop sink", main, [&](Console& c) { curtainSink(c, main, kBackdropRow, 3, false); }));
  all.push_back(record("Backdrop rise", empty, [&](Console& c) { curtainRise(c, main, kBackdropRow, 3); }));
  const ScreenImage& list = pictures::member_list();
  all.push_back(record("member list rise", empty, [&](Console& c) { curtainRise(c, list, 1, 3); }));
  Effect listIn = all.back();
  all.push_back(record("member list sink", listIn.frames.back().page,
                       [&](Console& c) { curtainSink(c, list, 1, 3, false); }));
  const ScreenImage& form = pictures::personal_form();
  all.push_back(record("form rise", empty, [&](Console& c) {
    curtainRise(c, form, 1, 3);
  }));
  Effect formIn = all.back();
  all.push_back(record("form sink", formIn.frames.back().page, [&](Console& c) {
    c.currentAttr = 14;
    curtainSink(c, form, 1, 3, true);
  }));
  return all;
}

// A gallery picture dissolving in over the main screen and out again.
inline Effect dissolve() {
  return record("gallery dissolve", pictures::main(), [](Console& c) { dissolveShow(c, pictures::gallery(1)); }, "\r");
}

}  // namespace vorn::frames
