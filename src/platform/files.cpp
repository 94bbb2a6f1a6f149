#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "page/cp437.h"
#include "platform/signals.h"

namespace vorn {

static_assert(kWorkingFolder == AT_FDCWD);

namespace {

class SystemFileLayer : public FileLayer {
 public:
  explicit SystemFileLayer(std::function<bool()> stopWaiting) : stopWaiting_(std::move(stopWaiting)) {}

  int createExclusive(int folder, const std::string& name) override {
    int fd;
    do fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
  }

  int openExisting(const std::string& path) override {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR && !stop());
    if (fd < 0) return -errno;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }

  long write(int fd, const void* data, std::size_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < n) {
      ssize_t k = ::write(fd, p + done, n - done);
      if (k < 0 && errno == EINTR && !stop()) continue;
      // A full disk shows as the part stored; any other failure after a
      // part (the file-size limit: EFBIG) as itself.
      if (k < 0) return done > 0 && (errno == ENOSPC || errno == EDQUOT) ? static_cast<long>(done) : -errno;
      if (k == 0) break;
      done += static_cast<std::size_t>(k);
    }
    return static_cast<long>(done);
  }

  int truncate(int fd, std::size_t length) override {
    return ::ftruncate(fd, static_cast<off_t>(length)) < 0 ? -errno : 0;
  }

  int copyOwnerAndMode(int fd, const FileStatus& from) override {
    // Only a privileged process may give a file away, or to a group it is
    // not in: then -EPERM. The owner goes first: a change of owner clears
    // set-id bits.
    if (::fchown(fd, from.uid, from.gid) < 0) {
      const int err = errno;
      struct stat st;
      if (::fstat(fd, &st) < 0) return -errno;
      if (st.st_uid != from.uid || st.st_gid != from.gid) return -err;
    }
    return ::fchmod(fd, from.mode & 07777) < 0 ? -errno : 0;
  }

  int flush(int fd) override {
    int r;
    do r = ::fsync(fd);
    while (r < 0 && errno == EINTR);
    // A file that cannot be synced (some special file systems) is as
    // written as it will get.
    if (r < 0 && errno == EINVAL) return 0;
    return r < 0 ? -errno : 0;
  }

  int close(int fd) override { return ::close(fd) < 0 && errno != EINTR ? -errno : 0; }

  int rename(int folder, const std::string& from, const std::string& to, bool replace) override {
    if (replace) return ::renameat(folder, from.c_str(), folder, to.c_str()) < 0 ? -errno : 0;
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -errno;
    // File systems without the no-replace rename get the same from a link,
    // which never replaces.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) < 0) return -errno;
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
  }

  int unlink(int folder, const std::string& name) override {
    return ::unlinkat(folder, name.c_str(), 0) < 0 ? -errno : 0;
  }

  int status(int folder, const std::string& name, FileStatus& out) override {
    out = FileStatus{};
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) < 0) return errno == ENOENT ? 0 : -errno;
    describe(st, out);
    return 0;
  }

  int statusOf(int fd, FileStatus& out) override {
    out = FileStatus{};
    struct stat st;
    if (::fstat(fd, &st) < 0) return -errno;
    describe(st, out);
    return 0;
  }

  int openFolder(int folder, const std::string& name, bool create, bool followLink) override {
    if (create && ::mkdirat(folder, name.c_str(), 0777) < 0 && errno != EEXIST) return -errno;
    int fd;
    do fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    const int err = errno;
    if (err != ELOOP && err != ENOTDIR) return -err;
    // Say which it was: a link not followed, or something else in the way.
    struct stat st;
    if (!followLink && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      return -ELOOP;
    return -err;
  }

  int readLink(const std::string& path, std::string& target) override {
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n < 0) return -errno;
    if (static_cast<std::size_t>(n) == sizeof buf) return -ENAMETOOLONG;
    target.assign(buf, static_cast<std::size_t>(n));
    return 0;
  }

  int mayWrite(const std::string& path) override {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) < 0 ? -errno : 0;
  }

  int openRead(const std::string& path, bool followLink) override {
    int fd;
    if (stop()) return -EINTR;
    if (path.empty()) {
      fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0);  // a handle of our own on the standard input
    } else {
      // Opened without waiting: a FIFO with no writer yet is waited for in
      // read, where a Ctrl-Break can end the wait.
      const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW);
      do fd = ::open(path.c_str(), flags);
      while (fd < 0 && errno == EINTR && !stop());
      if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd < 0) return -errno;
    // A directory opens read-only without complaint; refuse it here, as a
    // read from it would.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return -EISDIR;
    }
    return fd;
  }

  long read(int fd, void* data, std::size_t n) override {
    auto* p = static_cast<unsigned char*>(data);
    const bool terminal = ::isatty(fd) != 0;
    std::size_t done = 0;
    while (done < n) {
      if (int w = waitReadable(fd); w < 0) return w == -EINTR || done == 0 ? w : static_cast<long>(done);
      ssize_t k = ::read(fd, p + done, n - done);
      if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (k < 0) return done > 0 ? static_cast<long>(done) : -errno;
      // A pipe hands data over in pieces; a terminal gives a line as it is
      // typed: the read ends with Enter (or Ctrl-D), as a line-buffered
      // console's would.
      if (k == 0) break;
      const bool lineEnd = terminal && (std::memchr(p + done, '\r', static_cast<std::size_t>(k)) != nullptr ||
                                        std::memchr(p + done, '\n', static_cast<std::size_t>(k)) != nullptr ||
                                        std::memchr(p + done, 4, static_cast<std::size_t>(k)) != nullptr);
      done += static_cast<std::size_t>(k);
      if (lineEnd) break;
    }
    return static_cast<long>(done);
  }

 private:
  bool stop() const { return stopWaiting_ && stopWaiting_(); }

  // Waits until fd has data or its end, unless stopWaiting says to give up.
  // Signals are held back from the question to the start of the wait, so a
  // signal that sets what stopWaiting reads cannot slip in between.
  int waitReadable(int fd) {
    for (;;) {
      const signals::HeldSignals held{signals::HeldSignals::Every{}};
      if (stop()) return -EINTR;
      pollfd pf{fd, POLLIN, 0};
      const int r = held.wait(&pf, 1, nullptr);
      const int err = errno;
      if (r > 0) return 0;
      if (r < 0 && err != EINTR) return -err;
    }
  }

  static void describe(const struct stat& st, FileStatus& out) {
    out.exists = true;
    out.isLink = S_ISLNK(st.st_mode);
    out.isDirectory = S_ISDIR(st.st_mode);
    out.isRegular = S_ISREG(st.st_mode);
    out.mode = st.st_mode & 07777;
    out.uid = st.st_uid;
    out.gid = st.st_gid;
    out.links = static_cast<unsigned>(st.st_nlink);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modified = st.st_mtime;
  }

  std::function<bool()> stopWaiting_;
};

}  // namespace

void writeWhole(int fd, std::string_view bytes, bool waitWhenFull) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && waitWhenFull) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else {
      return;
    }
  }
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string temporaryName(const std::string& target, int attempt) {
  const std::string dir = directoryOf(target);
  const std::string base = target.substr(dir.size(), 200);
  return dir + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

namespace {

bool endsWithVaf(const std::string& name) {
  if (name.size() < 4) return false;
  const char* e = name.c_str() + name.size() - 4;
  return e[0] == '.' && (e[1] == 'V' || e[1] == 'v') && (e[2] == 'A' || e[2] == 'a') &&
         (e[3] == 'F' || e[3] == 'f');
}

bool newerFirst(const FoundFile& a, const FoundFile& b) {
  return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
}

// The newest `keep` files, the rest counted: the list grows to twice that,
// then its older half goes, so each file is sorted a bounded number of times.
void trimToNewest(FileSearch& out, std::size_t keep) {
  if (out.files.size() <= keep) return;
  std::nth_element(out.files.begin(), out.files.begin() + static_cast<std::ptrdiff_t>(keep), out.files.end(), newerFirst);
  out.leftOut += out.files.size() - keep;
  out.files.resize(keep);
}

void keepNewest(FileSearch& out, FoundFile f, std::size_t keep) {
  out.files.push_back(std::move(f));
  if (out.files.size() >= 2 * keep + 1) trimToNewest(out, keep);
}

// Walks the open folder fd (which it closes), prefix its path below the
// searched folder.
void searchFolder(int fd, const std::string& prefix, int depth, const SearchLimits& limits, std::size_t& entries,
                  FileSearch& out) {
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    if (++entries > limits.entries) {
      out.complete = false;
      break;
    }
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    struct stat st;
    if (::fstatat(::dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (S_ISDIR(st.st_mode)) {
      if (depth >= limits.depth) {
        out.complete = false;
        continue;
      }
      const int sub = ::openat(::dirfd(d), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        searchFolder(sub, prefix + n + "/", depth + 1, limits, entries, out);
      } else {
        FoundFile f;
        f.path = prefix + n + "/";
        f.modified = st.st_mtime;
        f.folderError = errno;
        keepNewest(out, std::move(f), limits.found);
      }
      continue;
    }
    if (!endsWithVaf(n)) continue;
    FoundFile f;
    f.path = prefix + n;
    f.regular = S_ISREG(st.st_mode);
    f.link = S_ISLNK(st.st_mode);
    f.size = static_cast<long long>(st.st_size);
    f.modified = st.st_mtime;
    keepNewest(out, std::move(f), limits.found);
  }
  ::closedir(d);
}

}  // namespace

FileSearch findApplicationFiles(const std::string& dir, const SearchLimits& limits) {
  FileSearch out;
  // The folder named is taken as it is, a link to a folder included.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    out.error = errno;
    return out;
  }
  std::size_t entries = 0;
  searchFolder(fd, "", 0, limits, entries, out);
  trimToNewest(out, limits.found);
  std::sort(out.files.begin(), out.files.end(), newerFirst);
  return out;
}

std::unique_ptr<FileLayer> makeSystemFileLayer(std::function<bool()> stopWaiting) {
  return std::make_unique<SystemFileLayer>(std::move(stopWaiting));
}

std::optional<WriteFailure> writePieces(FileLayer& files, int fd, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    const long k = files.write(fd, piece.data(), piece.size());
    if (k == static_cast<long>(piece.size())) continue;
    if (k < 0) return WriteFailure{WriteFailure::Step::Write, static_cast<int>(-k), -1, piece.size()};
    return WriteFailure{WriteFailure::Step::Write, ENOSPC, k, piece.size()};
  }
  return std::nullopt;
}

std::optional<WriteFailure> writeSafely(FileLayer& files, int folder, const std::string& name,
                                        std::initializer_list<std::string_view> pieces, bool replace,
                                        const FileStatus* like) {
  using Step = WriteFailure::Step;
  std::string temp;
  int fd = -EEXIST;
  for (int attempt = 0; attempt < 100 && fd == -EEXIST; ++attempt) {
    temp = temporaryName(name, attempt);
    fd = files.createExclusive(folder, temp);
  }
  if (fd < 0) return WriteFailure{Step::Create, -fd};

  bool open = true;
  auto abandon = [&](WriteFailure f) -> std::optional<WriteFailure> {
    if (open) files.close(fd);
    files.unlink(folder, temp);
    return f;
  };
  if (like != nullptr) {
    if (int r = files.copyOwnerAndMode(fd, *like); r < 0) return abandon({Step::Mode, -r});
  }
  if (std::optional<WriteFailure> f = writePieces(files, fd, pieces)) return abandon(*f);
  if (int r = files.flush(fd); r < 0) return abandon({Step::Flush, -r});
  open = false;
  if (int r = files.close(fd); r < 0) return abandon({Step::Close, -r});
  if (int r = files.rename(folder, temp, name, replace); r < 0) return abandon({Step::Rename, -r});
  return std::nullopt;
}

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

std::string visibleName(std::string_view name) { return visibleName(name, localeIsUtf8()); }

bool localeIsUtf8() {
  locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return false;
  const std::string codeset = ::nl_langinfo_l(CODESET, loc);
  ::freelocale(loc);
  return codeset == "UTF-8" || codeset == "utf8";
}

}  // namespace vorn
