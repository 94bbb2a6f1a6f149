#include "apply/app_file.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "page/cp437.h"
#include "page/safe_glyphs.h"

namespace vorn {

namespace {

std::string systemMessage(int err) { return err > 0 ? std::strerror(err) : "unknown error"; }

// Disk full and quota exceeded mean the data did not fit: a short write.
bool outOfSpace(int err) { return err == ENOSPC || err == EDQUOT; }

// The file a path names once symbolic links in its last part are
// followed, with what lstat says of it.
int followLinks(FileLayer& files, std::string& path, FileStatus& st) {
  for (int hops = 0; hops < 40; ++hops) {
    if (int r = files.status(path, st); r < 0) return r;
    if (!st.isLink) return 0;
    std::string to;
    if (int r = files.readLink(path, to); r < 0) return r;
    path = !to.empty() && to[0] == '/' ? to : directoryOf(path) + to;
  }
  return -ELOOP;
}

SaveFailure systemFailure(int err) { return {outOfSpace(err) ? kShortWriteError : err, systemMessage(err)}; }

// Header and image through fd; the failure, if any.
std::optional<SaveFailure> writeContents(FileLayer& files, int fd, const ScreenImage& image) {
  auto put = [&](const void* data, std::size_t n) -> std::optional<SaveFailure> {
    long k = files.write(fd, data, n);
    if (k == static_cast<long>(n)) return std::nullopt;
    if (k < 0) return SaveFailure{kShortWriteError, systemMessage(static_cast<int>(-k))};
    return SaveFailure{kShortWriteError, "only " + std::to_string(k) + " of " + std::to_string(n) +
                                             " bytes were stored (disk full)"};
  };
  if (auto f = put(applicationFileHeader.data(), applicationFileHeader.size())) return f;
  return put(image.bytes.data(), image.bytes.size());
}

// The old file's place taken by the new data, as a truncate and a write
// would: the file keeps everything else it has.
std::optional<SaveFailure> writeInPlace(FileLayer& files, const std::string& path, const ScreenImage& image,
                                        bool regular) {
  int fd = files.openExisting(path);
  if (fd < 0) return systemFailure(-fd);
  std::optional<SaveFailure> f = writeContents(files, fd, image);
  if (!f && regular) {
    if (int r = files.truncate(fd, kApplicationFileBytes); r < 0) f = systemFailure(-r);
  }
  if (!f) {
    if (int r = files.flush(fd); r < 0) f = systemFailure(-r);
  }
  if (int r = files.close(fd); r < 0 && !f) f = systemFailure(-r);
  return f;
}

}  // namespace


std::optional<SaveFailure> writeApplicationFile(FileLayer& files, const std::string& name,
                                                const ScreenImage& image) {
  std::string target = name + ".VAF";
  FileStatus old;
  if (int r = followLinks(files, target, old); r < 0) return systemFailure(-r);
  if (old.exists) {
    if (old.isDirectory) return systemFailure(EISDIR);
    // Refused as a truncate would be: replacing is no way round a file
    // that may not be written.
    if (int r = files.mayWrite(target); r < 0) return systemFailure(-r);
    if (!old.isRegular) return writeInPlace(files, target, image, false);
    // A replacement would leave the file's other names on the old data.
    if (old.links > 1) return writeInPlace(files, target, image, true);
  }

  std::string temp;
  int fd = -EEXIST;
  for (int attempt = 0; attempt < 100 && fd == -EEXIST; ++attempt) {
    temp = temporaryName(target, attempt);
    fd = files.createExclusive(temp);
  }
  if (fd < 0) {
    if (old.exists) return writeInPlace(files, target, image, true);
    return systemFailure(-fd);
  }

  bool open = true;
  auto abandon = [&](SaveFailure f) -> std::optional<SaveFailure> {
    if (open) files.close(fd);
    files.unlink(temp);
    return f;
  };

  if (old.exists) {
    if (int r = files.copyOwnerAndMode(fd, old); r == -EPERM) {
      // A replacement would belong to this process: the file is written
      // over instead, and stays its owner's.
      abandon({});
      return writeInPlace(files, target, image, true);
    } else if (r < 0) {
      return abandon(systemFailure(-r));
    }
  }
  if (auto f = writeContents(files, fd, image)) return abandon(*f);
  if (int r = files.flush(fd); r < 0) return abandon(systemFailure(-r));
  open = false;
  if (int r = files.close(fd); r < 0) return abandon(systemFailure(-r));
  if (int r = files.rename(temp, target); r < 0) return abandon(systemFailure(-r));
  return std::nullopt;
}

ApplicationRead readApplicationImage(FileLayer& files, const std::string& fileName, ScreenImage& image,
                                     Console& console) {
  const std::string shown = fileName.empty() ? "standard input" : fileName;
  ApplicationRead result;
  // A wait given up for a Ctrl-Break ends the program the way a key wait
  // does: the console acts on the pending break at its next output.
  auto failed = [&](int code, const std::string& what, const std::string& message) {
    if (console.platform().breakPending()) console.writeText({});
    result.reason = what + ": " + message;
    result.failure = ProgramEnd{code, "vornapp: error " + std::to_string(code) + " " + what + " " +
                                          visibleName(shown, localeIsUtf8()) + ": " + message + "\n"};
    return result;
  };

  int fd = files.openRead(fileName);
  if (fd < 0) return failed(-fd, "opening", systemMessage(-fd));

  auto take = [&](void* data, std::size_t n) {
    long k = files.read(fd, data, n);
    if (k == static_cast<long>(n)) {
      result.got += n;
      return true;
    }
    files.close(fd);
    if (k < 0) {
      failed(kShortReadError, "reading", systemMessage(static_cast<int>(-k)));
    } else {
      result.got += static_cast<std::size_t>(k);
      failed(kShortReadError, "reading",
             "it ends after " + std::to_string(result.got) + " of " + std::to_string(kApplicationFileBytes) +
                 " bytes");
    }
    return false;
  };

  unsigned char header[applicationFileHeader.size()];
  if (!take(header, sizeof header)) return result;  // any header will do
  result.headerMatches = std::equal(applicationFileHeader.begin(), applicationFileHeader.end(), header);
  if (!take(image.bytes.data(), kImageBytes)) return result;

  if (int r = files.close(fd); r < 0) return failed(-r, "closing", systemMessage(-r));
  return result;
}

void readApplicationFile(FileLayer& files, const std::string& fileName, Console& console) {
  console.present();  // the screen as it stands, before the wait for the file
  ApplicationRead r = readApplicationImage(files, fileName, console.page(), console);
  if (r.failure) throw *r.failure;
}

std::string imageField(const ScreenImage& image, int x, int y, int n) {
  std::string s;
  for (int i = 0; i < n && x + i <= kColumns; ++i) s.push_back(static_cast<char>(safeGlyph(image.ch(x + i, y))));
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string applicationForm(const ScreenImage& image) {
  const std::string title = imageField(image, 3, 2, 74);
  if (title == "Artist Application") return "artist";
  if (title == "Courier Application") return "courier";
  if (title == "Dist. Site Application") return "site";
  return {};
}

std::string applicationDateStamp(const ScreenImage& image) { return imageField(image, 48, 5, 10); }

std::size_t utf8TextLength(std::string_view s, std::size_t i) {
  long cp = 0;
  const std::size_t n = cp437::utf8At(s.substr(i), cp);
  if (n == 0 || cp < 0x80) return 0;   // incomplete, broken, or no character beyond ASCII
  if (cp <= 0x9f) return 0;             // C1 controls
  return n;
}

std::string visibleName(std::string_view name, bool utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (b >= 0x20 && b < 0x7f) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (utf8 && b >= 0x80) {
      if (std::size_t n = utf8TextLength(name, i)) {
        out.append(name.substr(i, n));
        i += n;
        continue;
      }
    }
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
    ++i;
  }
  return out;
}

bool localeIsUtf8() {
  locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return false;
  const std::string codeset = ::nl_langinfo_l(CODESET, loc);
  ::freelocale(loc);
  return codeset == "UTF-8" || codeset == "utf8";
}

}  // namespace vorn
