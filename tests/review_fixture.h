// A board's folder as the review sees it: callers' applications filled in
// headless on each form, stamped with a date of their own, in alias
// folders; and a fingerprint of a whole tree to show that nothing changed.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apply/apply.h"
#include "export_fixture.h"
#include "pictures/pictures.h"
#include "state/settings.h"
#include "support/harness.h"
#include "support/temp_folder.h"

namespace vorn::testing {

enum class Form { Artist, Site, Courier };

// Fills in the form with handle in the first field, stamped with clock, and
// saves it as dir/NAME.VAF (dir must exist); the file's time is then set to
// mtime. The file's bytes.
inline std::string saveApplication(const std::string& dir, Form form, const std::string& handle,
                                   const std::string& name, DateTime clock, std::time_t mtime) {
  std::string keys;
  if (form == Form::Site) keys += kDown;
  if (form == Form::Courier) keys += kDown + kDown;
  keys += "\r";
  if (form == Form::Site) {
    keys += handle + "\rKim Smith\rHarbour Rd 2\r54321 Port\r\rSweden\r555-2222\rVORN\r2\r";
    for (int i = 0; i < 6; ++i) keys += "node " + std::to_string(i + 1) + "\r";
    for (int i = 0; i < 6; ++i) keys += "sysop " + std::to_string(i + 1) + "\r";
    for (int i = 0; i < 8; ++i) keys += "about the site " + std::to_string(i + 1) + "\r";
    keys += "\r" + name + "\r\r";  // Yes, the name, Enter
  } else {
    keys += personalFormKeys(handle, name);
  }
  Harness h(keys);
  h.platform.clock = clock;
  h.platform.scriptRandom({0, 1, 2, 3});
  std::unique_ptr<FileLayer> files = makeSystemFileLayer();
  Context ctx(h.console, *files, buildSettings());
  ctx.saveDirectory = dir;
  ctx.restrictedNames = true;
  h.console.page() = pictures::main();
  h.console.currentAttr = 14;
  h.console.setCursorShape(50, 50);
  const char* items[5] = {" Apply as...   ", " About VORN    ", " Ansi Artwork  ", " Info          ", " Quit       "};
  for (std::size_t i = 0; i < 5; ++i) ctx.menu.menuBarItems[i + 1] = items[i];
  runApplyMenu(ctx);
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string path = dir + "/" + upper + ".VAF";
  const timespec t[2] = {{mtime, 0}, {mtime, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), t, 0);
  return readWholeFile(path);
}

// The image part of an application file's bytes.
inline ScreenImage imageOf(const std::string& fileBytes) {
  ScreenImage img;
  if (fileBytes.size() >= kApplicationFileBytes)
    std::copy(fileBytes.begin() + 62, fileBytes.begin() + static_cast<std::ptrdiff_t>(kApplicationFileBytes),
              img.bytes.begin());
  return img;
}

// Three callers' applications of different kinds and dates in their alias
// folders, and one short file; newest first they are ZED (courier), the
// short one, KIM (site), JOE (artist).
struct ReviewBoard {
  explicit ReviewBoard(const std::string& root) : dir(root) {
    for (const char* alias : {"JOE", "KIM", "ZED", "BROKEN"}) ::mkdir((dir + "/" + alias).c_str(), 0755);
    joe = saveApplication(dir + "/JOE", Form::Artist, "Joe Artist", "joe", {1993, 3, 7, 9, 5}, 800000000);
    kim = saveApplication(dir + "/KIM", Form::Site, "Kim Site", "kim", {1994, 5, 1, 12, 30}, 800100000);
    zed = saveApplication(dir + "/ZED", Form::Courier, "Zed Courier", "zed", {1995, 11, 23, 23, 59}, 800300000);
    std::ofstream(dir + "/BROKEN/HALF.VAF", std::ios::binary) << joe.substr(0, 1000);
    const timespec t[2] = {{800200000, 0}, {800200000, 0}};
    ::utimensat(AT_FDCWD, (dir + "/BROKEN/HALF.VAF").c_str(), t, 0);
  }
  std::string dir;
  std::string joe, kim, zed;
};

namespace detail {
inline void fingerprintInto(const std::string& path, const std::string& rel, std::string& out) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  out += rel + " mode " + std::to_string(st.st_mode) + " size " + std::to_string(st.st_size) + " mtime " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) fingerprintInto(path + "/" + n, rel + "/" + n, out);
  } else if (S_ISREG(st.st_mode)) {
    const std::string bytes = readWholeFile(path);
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the contents
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    out += "  contents " + std::to_string(h) + "\n";
  }
}
}  // namespace detail

// Every name below root with its kind, size, time and contents' checksum.
inline std::string treeFingerprint(const std::string& root) {
  std::string out;
  detail::fingerprintInto(root, ".", out);
  return out;
}

}  // namespace vorn::testing
