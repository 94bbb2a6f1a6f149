// The callers' folders: naming (the alias byte by byte), the walk that opens
// one from the board's folder, and the look before a call at what would
// stand in the first save's way.
#include "door/caller_folder.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorn {

namespace {

bool plainByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The folder above path ("." for a bare name, "/" at the top).
std::string parentOf(const std::string& path) {
  const std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  const std::size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return ".";
  const std::size_t keep = path.find_last_not_of('/', slash);
  return keep == std::string::npos ? "/" : path.substr(0, keep + 1);
}

}  // namespace

std::string callerFolderTrouble(const std::string& dir, const std::string& callerFolder) {
  const std::string path = callerFolder.empty() ? dir : dir + "/" + callerFolder;
  auto trouble = [&](const std::string& why) { return "vornapp: cannot create the folder " + visibleName(path) + ": " + why; };
  if (callerFolder.size() > NAME_MAX) return trouble(std::strerror(ENAMETOOLONG));
  std::string level = path;
  for (int depth = 0; depth < 256; ++depth) {
    struct stat st {};
    // The caller's folder is never a link; the board's own levels may be.
    const bool callers = !callerFolder.empty() && depth == 0;
    if ((callers ? ::lstat(level.c_str(), &st) : ::stat(level.c_str(), &st)) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        return level == path ? trouble("something else is in the way")
                             : trouble(visibleName(level) + " is in the way");
      }
      if (::access(level.c_str(), W_OK | X_OK) != 0) {
        // A folder that is there already cannot be made: what stands in
        // the way is that nothing can be saved in it.
        if (level == path) return "vornapp: cannot save in the folder " + visibleName(path) + ": " + std::strerror(errno);
        return trouble(visibleName(level) + ": " + std::strerror(errno));
      }
      return {};
    }
    // Missing, or under something that is no folder: look one level up.
    if (errno != ENOENT && errno != ENOTDIR) return trouble(std::strerror(errno));
    level = parentOf(level);
  }
  return trouble(std::strerror(ELOOP));
}

int openCallerFolder(FileLayer& files, const std::string& dir, const std::string& callerFolder) {
  int at = kWorkingFolder;
  auto step = [&](int fd) {
    if (at != kWorkingFolder) files.close(at);
    at = fd;
  };
  if (!dir.empty() && dir[0] == '/') {
    const int root = files.openFolder(kWorkingFolder, "/", false, true);
    if (root < 0) return root;
    step(root);
  }
  for (std::size_t i = 0; i < dir.size();) {
    std::size_t end = dir.find('/', i);
    if (end == std::string::npos) end = dir.size();
    if (end > i) {
      const int fd = files.openFolder(at, dir.substr(i, end - i), true, true);
      if (fd < 0) {
        step(kWorkingFolder);
        return fd;
      }
      step(fd);
    }
    i = end + 1;
  }
  if (!callerFolder.empty()) {
    const int fd = files.openFolder(at, callerFolder, true, false);
    if (fd < 0) {
      step(kWorkingFolder);
      return fd;
    }
    step(fd);
  }
  if (at == kWorkingFolder) return files.openFolder(kWorkingFolder, ".", false, true);
  return at;
}

std::string callerFolderName(std::string_view alias) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (alias.empty()) return "~";
  std::string out;
  for (char ch : alias) {
    const auto c = static_cast<unsigned char>(ch);
    if (plainByte(c)) {
      out += ch;
    } else {
      out += '~';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> aliasOfCallerFolder(std::string_view folder) {
  if (folder == "~") return std::string();
  if (folder.empty()) return std::nullopt;
  std::string alias;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    const auto c = static_cast<unsigned char>(folder[i]);
    if (plainByte(c)) {
      alias += folder[i];
      continue;
    }
    if (c != '~' || i + 2 >= folder.size()) return std::nullopt;
    const int hi = hexValue(folder[i + 1]), lo = hexValue(folder[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const auto byte = static_cast<unsigned char>(hi * 16 + lo);
    if (plainByte(byte)) return std::nullopt;  // never written so: another name's folder
    alias += static_cast<char>(byte);
    i += 2;
  }
  return alias;
}

}  // namespace vorn
