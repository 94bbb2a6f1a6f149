// The page the program must show, from the same keys run headless: the
// expected side of an end-to-end comparison.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apply/app_file.h"
#include "support/headless.h"
#include "screen/console.h"
#include "state/context.h"
#include "shell/program.h"
#include "state/settings.h"
#include "support/key_names.h"

namespace vorn::e2e {

// Extended keys as the model reads them: 0, then the scan code.
using keys::pcKey;

// The display as it stands when the program wants a key after the given
// key bytes (or as it ends, if the keys end the program first).
// With breakAtMs, Ctrl-Break strikes once the virtual clock reaches it.
inline Display modelDisplayAfter(const std::string& keyBytes, std::vector<std::string> args = {},
                                 std::optional<std::uint64_t> breakAtMs = std::nullopt) {
  HeadlessPlatform platform(keyBytes);
  if (breakAtMs) platform.pushBreakAt(*breakAtMs);
  Console console(platform);
  auto files = makeSystemFileLayer();
  Context context(console, *files, buildSettings(), std::move(args));
  try {
    runVornapp(context);
  } catch (const KeysExhausted&) {
  }
  return platform.lastPresented ? *platform.lastPresented : console.display();
}

inline ScreenImage modelPageAfter(const std::string& keyBytes, std::vector<std::string> args = {}) {
  return modelDisplayAfter(keyBytes, std::move(args)).page;
}

}  // namespace vorn::e2e
