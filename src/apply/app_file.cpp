#include "apply/app_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorn {

namespace {

class SystemFileLayer : public FileLayer {
 public:
  int createExclusive(const std::string& path) override {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
  }

  long write(int fd, const void* data, std::size_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < n) {
      ssize_t k = ::write(fd, p + done, n - done);
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) return done > 0 ? static_cast<long>(done) : -errno;
      if (k == 0) break;
      done += static_cast<std::size_t>(k);
    }
    return static_cast<long>(done);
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

  int openRead(const std::string& path) override {
    int fd;
    if (path.empty())
      fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0);  // a handle of our own on the standard input
    else
      do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      while (fd < 0 && errno == EINTR);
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
      ssize_t k = ::read(fd, p + done, n - done);
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) return done > 0 ? static_cast<long>(done) : -errno;
      done += static_cast<std::size_t>(k);
      // A pipe hands data over in pieces; a terminal gives what was typed.
      if (k == 0 || terminal) break;
    }
    return static_cast<long>(done);
  }
};

std::string systemMessage(int err) { return err > 0 ? std::strerror(err) : "unknown error"; }

[[noreturn]] void fail(int code, const std::string& what, const std::string& file,
                       const std::string& message) {
  throw ProgramEnd{code, "VORNAPP: error " + std::to_string(code) + " " + what + " " + file + ": " +
                             message + "\n"};
}

// Where the temporary file goes: the target's directory, under a hidden
// name of its own.
std::string temporaryName(const std::string& target, int attempt) {
  std::size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return dir + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

// Disk full and quota exceeded mean the data did not fit: a short write.
bool outOfSpace(int err) { return err == ENOSPC || err == EDQUOT; }

}  // namespace

std::unique_ptr<FileLayer> makeSystemFileLayer() { return std::make_unique<SystemFileLayer>(); }

void writeApplicationFile(FileLayer& files, const std::string& name, const ScreenImage& image) {
  const std::string target = name + ".VAF";

  std::string temp;
  int fd = -EEXIST;
  for (int attempt = 0; attempt < 100 && fd == -EEXIST; ++attempt) {
    temp = temporaryName(target, attempt);
    fd = files.createExclusive(temp);
  }
  if (fd < 0) fail(-fd, "creating", target, systemMessage(-fd));

  bool open = true;
  auto abandon = [&](int code, const std::string& what, const std::string& message) {
    if (open) files.close(fd);
    files.unlink(temp);
    fail(code, what, target, message);
  };
  auto put = [&](const void* data, std::size_t n) {
    long k = files.write(fd, data, n);
    if (k == static_cast<long>(n)) return;
    std::string why = k < 0 ? systemMessage(static_cast<int>(-k))
                            : "only " + std::to_string(k) + " of " + std::to_string(n) +
                                  " bytes were stored (disk full)";
    abandon(kShortWriteError, "writing", why);
  };

  put(applicationFileHeader.data(), applicationFileHeader.size());
  put(image.bytes.data(), image.bytes.size());

  if (int r = files.flush(fd); r < 0) {
    if (outOfSpace(-r)) abandon(kShortWriteError, "writing", systemMessage(-r));
    abandon(-r, "writing", systemMessage(-r));
  }
  open = false;
  if (int r = files.close(fd); r < 0) {
    if (outOfSpace(-r)) abandon(kShortWriteError, "writing", systemMessage(-r));
    abandon(-r, "closing", systemMessage(-r));
  }
  if (int r = files.rename(temp, target); r < 0) abandon(-r, "creating", systemMessage(-r));
}

void readApplicationFile(FileLayer& files, const std::string& fileName, Console& console) {
  const std::string shown = fileName.empty() ? "standard input" : fileName;

  int fd = files.openRead(fileName);
  if (fd < 0) fail(-fd, "opening", shown, systemMessage(-fd));

  std::size_t got = 0;
  auto take = [&](void* data, std::size_t n) {
    long k = files.read(fd, data, n);
    if (k == static_cast<long>(n)) {
      got += n;
      return;
    }
    files.close(fd);
    if (k < 0) fail(kShortReadError, "reading", shown, systemMessage(static_cast<int>(-k)));
    fail(kShortReadError, "reading", shown,
         "it ends after " + std::to_string(got + static_cast<std::size_t>(k)) + " of " +
             std::to_string(kApplicationFileBytes) + " bytes");
  };

  unsigned char header[applicationFileHeader.size()];
  take(header, sizeof header);  // any header will do
  take(console.page().bytes.data(), kImageBytes);

  if (int r = files.close(fd); r < 0) fail(-r, "closing", shown, systemMessage(-r));
}

}  // namespace vorn
