// A fresh headless run for each test: platform, console and context.
#pragma once

#include <string>
#include <string_view>

#include "apply/app_file.h"
#include "support/headless.h"
#include "screen/console.h"
#include "state/context.h"
#include "support/key_names.h"

namespace vorn::testing {

// Extended keys as the keyboard delivers them: 0, then the scan code.
inline std::string ext(int scan) { return keys::pcKey(scan); }
using keys::pc::kDel, keys::pc::kDown, keys::pc::kEnd, keys::pc::kEnter, keys::pc::kEsc, keys::pc::kHome,
    keys::pc::kLeft, keys::pc::kPgDn, keys::pc::kPgUp, keys::pc::kRight, keys::pc::kUp;

// Text of a page row from column x, n cells long.
inline std::string rowText(const ScreenImage& page, int y, int x = 1, int n = 80) {
  std::string s;
  for (int i = 0; i < n && x + i <= 80; ++i) s.push_back(static_cast<char>(page.ch(x + i, y)));
  return s;
}

struct Harness {
  explicit Harness(std::string_view keys = {}) : platform(keys), console(platform) {}
  HeadlessPlatform platform;
  Console console;
};

}  // namespace vorn::testing
