// Test fixtures for the export tools: a scratch directory, and an artist
// application saved there by a headless run of the form.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "apply/app_file.h"
#include "apply/apply.h"
#include "support/harness.h"
#include "pictures/pictures.h"
#include "state/settings.h"
#include "support/temp_folder.h"

namespace vorn::testing {

using ScratchDir = TempFolder;

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The keys that fill in the artist's (or courier's) form from its first
// field with handle, answer the save question and name the file NAME.
inline std::string personalFormKeys(const std::string& handle, const std::string& name) {
  std::string keys = handle + "\rJoe Average\rMain St 5\r12345 Town\r\rGermany\r23\rVORN\r555-1234\r";
  keys += "12\r3\r4\r5\r6\r";
  keys += "y\rn\ry\rn\ry\r";
  keys += "Hi Morrow\r\r\r\r\r\r\r";
  keys += "\r" + name + "\r\r";  // Yes, the name, Enter
  return keys;
}

// Runs Apply as Artist on the main screen with the handle typed in and saves
// the form as NAME.VAF in dir (the headless clock says 03-07-1993 09:05).
inline void saveArtistApplication(const std::string& dir, const std::string& handle, const std::string& name) {
  const std::string keys = "\r" + personalFormKeys(handle, name);  // Apply as Artist
  Harness h(keys);
  h.platform.scriptRandom({0, 1, 2, 3});
  std::unique_ptr<FileLayer> files = makeSystemFileLayer();
  Context ctx(h.console, *files, buildSettings());
  h.console.page() = pictures::main();
  h.console.currentAttr = 14;
  h.console.setCursorShape(50, 50);
  const char* items[5] = {" Apply as...   ", " About VORN    ", " Ansi Artwork  ", " Info          ", " Quit       "};
  for (std::size_t i = 0; i < 5; ++i) ctx.menu.menuBarItems[i + 1] = items[i];
  char buf[4096];
  const std::string home = ::getcwd(buf, sizeof buf);
  if (::chdir(dir.c_str()) != 0) return;
  runApplyMenu(ctx);
  if (::chdir(home.c_str()) != 0) return;
}

// The image of an application file (its last 4000 of 4062 bytes).
inline ScreenImage applicationImage(const std::string& path) {
  const std::string bytes = readWholeFile(path);
  ScreenImage img;
  if (bytes.size() >= kApplicationFileBytes)
    std::copy(bytes.begin() + 62, bytes.begin() + static_cast<std::ptrdiff_t>(kApplicationFileBytes), img.bytes.begin());
  return img;
}

}  // namespace vorn::testing
