#include "door/dropfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace vorn {

namespace {

constexpr int kLinesUsed = 11;
constexpr std::size_t kMaxBytes = 64 * 1024;

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string trimmed(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// A decimal number of at most 9 digits; false for anything else.
bool parseNumber(const std::string& raw, int& out) {
  const std::string s = trimmed(raw);
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::string DropFileError::message(const std::string& path) const {
  if (line == 0) return "vornapp: drop file " + path + ": " + what;
  return "vornapp: drop file " + path + ", line " + std::to_string(line) + ": " + what;
}

std::variant<DropFile, DropFileError> parseDropFile(std::string_view text) {
  const std::vector<std::string> lines = splitLines(text);
  if (lines.size() < kLinesUsed)
    return DropFileError{static_cast<int>(lines.size()) + 1,
                         "missing: the file has " + std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines") +
                             ", a DOOR32.SYS has " +
                             std::to_string(kLinesUsed)};
  auto number = [&](int line, const char* what, int& out) -> std::optional<DropFileError> {
    if (parseNumber(lines[static_cast<std::size_t>(line - 1)], out)) return std::nullopt;
    return DropFileError{line, std::string(what) + " is not a number: \"" + lines[static_cast<std::size_t>(line - 1)] + "\""};
  };
  DropFile d;
  int comm = 0, emulation = 0;
  if (auto e = number(1, "the comm type", comm)) return *e;
  if (comm > 2) return DropFileError{1, "unknown comm type " + std::to_string(comm) + " (0 local, 1 serial, 2 telnet)"};
  d.comm = static_cast<CommType>(comm);
  if (auto e = number(2, "the comm handle", d.handle)) return *e;
  d.realName = trimmed(lines[5]);
  d.alias = trimmed(lines[6]);
  if (auto e = number(9, "the minutes left", d.minutesLeft)) return *e;
  if (auto e = number(10, "the emulation", emulation)) return *e;
  d.ansi = emulation != 0;
  if (auto e = number(11, "the node number", d.node)) return *e;
  return d;
}

std::variant<DropFile, DropFileError> readDropFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return DropFileError{0, std::string("cannot be opened: ") + std::strerror(errno)};
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
      if (text.size() > kMaxBytes) {
        ::close(fd);
        return DropFileError{0, "is too large for a DOOR32.SYS"};
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      return DropFileError{0, std::string("cannot be read: ") + std::strerror(err)};
    }
  }
  ::close(fd);
  return parseDropFile(text);
}

std::string folderNameFor(std::string_view name) {
  std::string out;
  for (char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
    out.push_back(keep ? c : '_');
  }
  if (out.empty()) out.push_back('_');
  return out;
}

}  // namespace vorn
