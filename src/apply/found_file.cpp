// The verdict on a found file: the search's lstat says link, special file
// or unreadable folder; one read through the application reader says
// short, unreadable, foreign or whole; the size the search saw says long.
#include "apply/found_file.h"

#include <cerrno>
#include <cstring>

namespace vorn {

FileVerdict judgeFoundFile(FileLayer& files, const std::string& dir, const FoundFile& f) {
  FileVerdict v;
  v.size = f.size;
  if (f.folderError != 0) {
    v.check = FileCheck::Unreadable;
    v.folder = true;
    v.reason = std::strerror(f.folderError);
    return v;
  }
  if (f.link) {
    v.check = FileCheck::Link;
    return v;
  }
  if (!f.regular) {
    v.check = FileCheck::Special;
    return v;
  }
  const ApplicationRead read = readListedApplication(files, dir + "/" + f.path, f.size, v.image);
  if (read.code != 0) {
    const bool shortFile = read.code == kShortReadError && f.size < static_cast<long long>(kApplicationFileBytes);
    v.check = shortFile ? FileCheck::Short : FileCheck::Unreadable;
    v.reason = read.reason;
    return v;
  }
  v.imageRead = true;
  if (!read.headerMatches)
    v.check = FileCheck::Foreign;
  else if (f.size > static_cast<long long>(kApplicationFileBytes))
    v.check = FileCheck::Long;
  return v;
}

const char* checkWord(FileCheck check) {
  switch (check) {
    case FileCheck::None: return "";
    case FileCheck::Short: return "short";
    case FileCheck::Long: return "long";
    case FileCheck::Foreign: return "foreign";
    case FileCheck::Unreadable: return "unreadable";
    case FileCheck::Link: return "link";
    case FileCheck::Special: return "special";
  }
  return "";
}

std::string checkLine(const FileVerdict& v) {
  const std::string bytes = std::to_string(v.size);
  switch (v.check) {
    case FileCheck::None: return "ok";
    case FileCheck::Short: return "short: " + bytes + " of 4062 bytes";
    case FileCheck::Long: return "long: " + bytes + " bytes, 4062 expected";
    case FileCheck::Foreign: return "not an application file";
    case FileCheck::Unreadable: return (v.folder ? "unreadable folder: " : "unreadable: ") + v.reason;
    case FileCheck::Link: return "a symbolic link, not followed";
    case FileCheck::Special: return "not a regular file";
  }
  return {};
}

ApplicationRead readListedApplication(FileLayer& files, const std::string& path, long long listedSize,
                                      ScreenImage& image) {
  ApplicationRead read = readApplication(files, path, image, true, false, listedSize);
  // A link or special file put there since it was listed: the list's words.
  if (read.code == ELOOP && read.step == "opening") read.reason = checkLine([] {
      FileVerdict link;
      link.check = FileCheck::Link;
      return link;
    }());
  return read;
}

}  // namespace vorn
