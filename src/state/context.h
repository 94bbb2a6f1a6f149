// Everything one run of the program shares, created afresh by main and by
// each test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "menus/menus.h"
#include "screen/console.h"
#include "screen/windows.h"
#include "state/settings.h"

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

  // Where application files go (empty: the current directory), and whether
  // a save name must hold only letters, digits, '-' and '_' (a door caller
  // must never name a file outside that directory).
  std::string saveDirectory;
  bool restrictedNames = false;
  // Run as a door on a bulletin board: the farewell's reminder says that
  // the application is on this board already, and a save goes to the
  // caller's folder inside saveDirectory (empty: saveDirectory itself),
  // both made at the first save, following no link at the folder or the
  // file.
  bool doorMode = false;
  std::string callerFolder;
  // Told of every save the dialog tries: the name shown (NAME.VAF), the
  // path written and, when it failed, why (empty once the file is there).
  // The door keeps its record for the sysop with it.
  std::function<void(const std::string& shown, const std::string& path, const std::string& failure)> onSave;

  std::uint8_t startAttr = 7;
  ScreenImage savedDosScreen;
  int savedCursorX = 1;
  int savedCursorY = 1;
};

}  // namespace vorn
