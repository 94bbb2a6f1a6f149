// The page a door caller must see, from the same keys run headless with the
// door's context: the expected side of a door's end-to-end comparison.
#pragma once

#include <optional>
#include <string>
#include <ctime>

#include "apply/app_file.h"
#include "e2e/door_session.h"
#include "support/headless.h"
#include "screen/console.h"
#include "state/context.h"
#include "shell/program.h"
#include "state/settings.h"

namespace vorn::e2e {

// The display when the program wants a key after these key bytes (PC
// form), or as it ends.
// The forms' date and time stamps come from the clock given (the model's
// own fixed date unless told).
inline Display doorModelAfter(const std::string& keyBytes, std::optional<DateTime> clock = std::nullopt) {
  HeadlessPlatform platform(keyBytes);
  if (clock) platform.clock = *clock;
  Console console(platform);
  TempDir saves;  // the model's own saves land here and go
  auto files = makeSystemFileLayer();
  Context context(console, *files, buildSettings());
  context.doorMode = true;
  context.restrictedNames = true;
  context.saveDirectory = saves.path;
  try {
    runVornapp(context);
  } catch (const KeysExhausted&) {
  }
  return platform.lastPresented ? *platform.lastPresented : console.display();
}

}  // namespace vorn::e2e

namespace vorn::e2e {

// The wall clock as the door's forms stamp it.
inline DateTime wallClock() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

}  // namespace vorn::e2e
