// The page a door caller waits on after some keys, from the same keys run
// headless with the door's context (its saves in the system's temporary
// folder): the goal the caller-side benchmarks wait for.
#pragma once

#include <filesystem>
#include <string>

#include "page/screen_image.h"
#include "platform/files.h"
#include "screen/console.h"
#include "shell/program.h"
#include "state/context.h"
#include "state/settings.h"
#include "support/headless.h"

namespace vorn::testing {

// The page the program shows when it wants a key after these key bytes
// (PC form).
inline ScreenImage doorPageAfter(const std::string& keys) {
  HeadlessPlatform platform(keys);
  platform.recordDisplays = false;
  Console console(platform);
  auto files = makeSystemFileLayer();
  Context context(console, *files, buildSettings());
  context.doorMode = true;
  context.restrictedNames = true;
  context.saveDirectory = std::filesystem::temp_directory_path();
  try {
    runVornapp(context);
  } catch (const KeysExhausted&) {
  }
  return platform.lastPresented ? platform.lastPresented->page : console.display().page;
}

}  // namespace vorn::testing
