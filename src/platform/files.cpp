#include "platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorn {

namespace {

class SystemFileLayer : public FileLayer {
 public:
  explicit SystemFileLayer(std::function<bool()> stopWaiting) : stopWaiting_(std::move(stopWaiting)) {}

  int createExclusive(const std::string& path) override {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) < 0 ? -errno : 0;
  }

  int unlink(const std::string& path) override { return ::unlink(path.c_str()) < 0 ? -errno : 0; }

  int status(const std::string& path, FileStatus& out) override {
    out = FileStatus{};
    struct stat st;
    if (::lstat(path.c_str(), &st) < 0) return errno == ENOENT ? 0 : -errno;
    out.exists = true;
    out.isLink = S_ISLNK(st.st_mode);
    out.isDirectory = S_ISDIR(st.st_mode);
    out.isRegular = S_ISREG(st.st_mode);
    out.mode = st.st_mode & 07777;
    out.uid = st.st_uid;
    out.gid = st.st_gid;
    out.links = static_cast<unsigned>(st.st_nlink);
    return 0;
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

  int openRead(const std::string& path) override {
    int fd;
    if (stop()) return -EINTR;
    if (path.empty()) {
      fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0);  // a handle of our own on the standard input
    } else {
      // Opened without waiting: a FIFO with no writer yet is waited for in
      // read, where a Ctrl-Break can end the wait.
      do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
    sigset_t all, old;
    sigfillset(&all);
    for (;;) {
      ::pthread_sigmask(SIG_BLOCK, &all, &old);
      if (stop()) {
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return -EINTR;
      }
      pollfd pf{fd, POLLIN, 0};
      const int r = ::ppoll(&pf, 1, nullptr, &old);
      const int err = errno;
      ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
      if (r > 0) return 0;
      if (r < 0 && err != EINTR) return -err;
    }
  }

  std::function<bool()> stopWaiting_;
};

}  // namespace

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string temporaryName(const std::string& target, int attempt) {
  const std::string dir = directoryOf(target);
  const std::string base = target.substr(dir.size(), 200);
  return dir + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

std::unique_ptr<FileLayer> makeSystemFileLayer(std::function<bool()> stopWaiting) {
  return std::make_unique<SystemFileLayer>(std::move(stopWaiting));
}

}  // namespace vorn
