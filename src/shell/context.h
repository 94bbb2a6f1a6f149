// Everything one run of the program shares, created afresh by main and by
// each test.
#pragma once

#include <string>
#include <vector>

#include "menus/menus.h"
#include "screen/console.h"
#include "screen/windows.h"
#include "shell/settings.h"

namespace vorn {

class FileLayer;

struct Context {
  Context(Console& c, FileLayer& f, Settings s, std::vector<std::string> a = {})
      : console(c), files(f), settings(std::move(s)), args(std::move(a)) {}

  Console& console;
  FileLayer& files;
  Settings settings;
  std::vector<std::string> args;  // command-line arguments after the program name

  WindowSlots windows;
  MenuState menu;

  bool appSaved = false;
  std::string lastAppName;

  std::uint8_t startAttr = 7;
  ScreenImage savedDosScreen;
  int savedCursorX = 1;
  int savedCursorY = 1;
};

}  // namespace vorn
