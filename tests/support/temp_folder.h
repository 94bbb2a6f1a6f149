// The tests' one temporary folder: made fresh under /tmp (mkdtemp) for one
// test and removed with everything in it when the test is done, with the
// few things tests do in it (a path in it, a whole file read or written,
// the names it holds); and the one whole-file read.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vorn {

// All of the file at path, bytes as they are; empty where it cannot be read.
inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TempFolder {
 public:
  // /tmp/vornapp-<tag>-XXXXXX
  explicit TempFolder(std::string_view tag = "test") {
    std::string tmpl = "/tmp/vornapp-" + std::string(tag) + "-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + tmpl);
    path = tmpl;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string read(const std::string& relative) const { return readWholeFile(*this / relative); }
  // Writes bytes to the file relative (made or emptied first); its path.
  std::string write(const std::string& relative, std::string_view bytes) const {
    const std::string p = *this / relative;
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p;
  }
  bool exists(const std::string& relative) const {
    struct stat st {};
    return ::lstat((*this / relative).c_str(), &st) == 0;
  }
  // The names in the folder itself.
  std::set<std::string> entries() const { return entriesOf(path); }
  static std::set<std::string> entriesOf(const std::string& folder) {
    std::set<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") out.emplace(n);
      }
      ::closedir(d);
    }
    return out;
  }
  // Every file below the folder (links and other non-folders included),
  // relative paths, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    listBelow("", out);
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string path;

 private:
  void listBelow(const std::string& rel, std::vector<std::string>& out) const {
    for (const std::string& name : entriesOf(rel.empty() ? path : *this / rel)) {
      const std::string r = rel.empty() ? name : rel + "/" + name;
      struct stat st {};
      if (::lstat((*this / r).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        listBelow(r, out);
      else
        out.push_back(r);
    }
  }
};

}  // namespace vorn
