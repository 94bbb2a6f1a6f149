// The door's run: its command line, the drop file, the caller's folder and
// the program over a DoorPlatform.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "door/door.h"

namespace vorn {

// The door's command line.
struct DoorOptions {
  std::string dropFile;  // empty: none (standard I/O, files in dir itself)
  std::string dir = ".";
  double idleMinutes = 10;
  GlyphEncoding glyphs = GlyphEncoding::Cp437;
  bool review = false;  // --review: the sysop's list of the applications below dir
  bool detectGlyphs = false;  // --charset auto: asked of the caller's terminal
};

// The options after "--door"; an error is the line for standard error.
std::variant<DoorOptions, std::string> parseDoorArguments(const std::vector<std::string>& args);

// The door's entry: `vornapp --door [--dropfile FILE] [--dir DIR]
// [--idle MINUTES] [--charset cp437|utf8|auto] [--review]` (args as given
// after the program name, "--door" first). Returns the exit code.
int runDoor(const std::vector<std::string>& args);

}  // namespace vorn
