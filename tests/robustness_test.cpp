// Whatever the user types, the program neither crashes nor writes off the
// page: long runs of random keys through every menu, form and page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "apply/app_file.h"
#include "support/harness.h"
#include "shell/program.h"

namespace vorn {
namespace {

using namespace vorn::testing;

// Keys as a person at the keyboard would press them, with the odd
// control byte and stray scan code among them.
std::string randomKeys(unsigned seed, int count) {
  std::mt19937 rng(seed);
  const std::vector<std::string> common = {"\r", "\r", "\r", "\x1b", kUp, kDown, kLeft, kRight,
                                           kHome, kEnd, kPgUp, kPgDn, kDel, "\b", "\x18", "y",
                                           "n", "a", "Z", "7", " "};
  std::string keys = "y\r";
  for (int i = 0; i < count; ++i) {
    const int pick = static_cast<int>(rng() % 100);
    if (pick < 85) {
      keys += common[rng() % common.size()];
    } else if (pick < 95) {
      keys += static_cast<char>(rng() % 256);  // any byte at all
    } else {
      keys += ext(static_cast<int>(rng() % 256));  // any extended key
    }
  }
  return keys;
}

TEST(Robustness, RandomKeysNeverBreakTheProgram) {
  const auto here = std::filesystem::current_path();
  const auto dir = std::filesystem::temp_directory_path() / ("vornapp-robust-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);  // saved applications land here
  for (unsigned seed = 1; seed <= 80; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    HeadlessPlatform platform(randomKeys(seed, 3000));
    platform.recordDisplays = false;
    Console console(platform);
    auto files = makeSystemFileLayer();
    Context ctx(console, *files, buildSettings());
    bool ranOut = false;
    RunResult result;
    try {
      result = runVornapp(ctx);
    } catch (const KeysExhausted&) {
      ranOut = true;
    }
    if (!ranOut) {
      // Only a confirmed Quit ends a run of the main loop; the farewell is
      // then on the user's screen again.
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_FALSE(console.display().fullScreen);
    }
    EXPECT_GE(console.cursorX(), 1);
    EXPECT_LE(console.cursorX(), 80);
    EXPECT_GE(console.cursorY(), 1);
    EXPECT_LE(console.cursorY(), 25);
    for (int slot = 1; slot <= 99; ++slot) {
      if (ranOut) break;
      EXPECT_FALSE(ctx.windows.holds(slot)) << "slot " << slot << " left open";
    }
  }
  std::filesystem::current_path(here);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vorn
