#include "export/application.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "apply/app_file.h"

namespace vorn::art {

namespace {

bool digits(const std::string& s, std::size_t at, std::size_t n) {
  for (std::size_t i = at; i < at + n; ++i)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}

int number(const std::string& s, std::size_t at, std::size_t n) { return std::stoi(s.substr(at, n)); }

}  // namespace

ApplicationInfo describeApplication(const ScreenImage& image) {
  ApplicationInfo info;
  info.title = imageField(image, 3, 2, 74);
  info.form = applicationForm(image);
  info.handle = imageField(image, 16, 7, 20);
  info.dateStamp = applicationDateStamp(image);
  info.timeStamp = imageField(image, 48, 6, 5);
  const std::string& d = info.dateStamp;
  if (d.size() == 10 && digits(d, 0, 2) && d[2] == '-' && digits(d, 3, 2) && d[5] == '-' && digits(d, 6, 4)) {
    const int month = number(d, 0, 2), day = number(d, 3, 2), year = number(d, 6, 4);
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1000)
      info.date = d.substr(6, 4) + d.substr(0, 2) + d.substr(3, 2);
  }
  return info;
}

std::string sauceDateOf(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

SauceFields applicationSauce(const ApplicationInfo& info, std::time_t fileTime) {
  return SauceFields{info.title, info.handle, "VORN", info.date.empty() ? sauceDateOf(fileTime) : info.date};
}

std::optional<ApplicationFile> readApplication(const std::string& path, std::string* why) {
  auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  // Opened without blocking, so that a FIFO put in the file's place after
  // it was looked at cannot hold the reader; only a regular file is read.
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(std::strerror(errno));
  ApplicationFile file;
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(std::strerror(EISDIR));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  file.modified = st.st_mtime;
  unsigned char buf[kApplicationFileBytes];
  std::size_t got = 0;
  while (got < sizeof buf) {
    const ssize_t k = ::read(fd, buf + got, sizeof buf - got);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      const int err = errno;
      ::close(fd);
      return fail(std::strerror(err));
    }
    if (k == 0) break;
    got += static_cast<std::size_t>(k);
  }
  ::close(fd);
  file.size = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : got;
  if (got < sizeof buf)
    return fail("it ends after " + std::to_string(got) + " of " + std::to_string(kApplicationFileBytes) + " bytes");
  file.headerMatches = std::memcmp(buf, applicationFileHeader.data(), applicationFileHeader.size()) == 0;
  std::memcpy(file.image.bytes.data(), buf + applicationFileHeader.size(), kImageBytes);
  return file;
}

}  // namespace vorn::art
