#include "door/dropfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vorn {

namespace {

// What is read of a drop file, at most: no format uses a line past 52 or
// a line longer than a path, so a board's file never comes near either.
constexpr std::size_t kMaxLines = 64;
constexpr std::size_t kMaxLineBytes = 512;

std::string trimmed(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A number as boards write one: blanks around it, a decimal number of at
// most 9 digits, a minus sign first where allowed, and a fraction of up to
// 9 digits after a point (WWIV's "%8ld.00" and "%10.2f"), taken toward
// zero. Anything else in the line is no number.
bool parseNumber(std::string_view raw, long long& out, bool negative = false) {
  std::string s = trimmed(raw);
  bool minus = false;
  if (negative && !s.empty() && s[0] == '-') {
    minus = true;
    s.erase(0, 1);
  }
  if (const std::size_t point = s.find('.'); point != std::string::npos) {
    const std::string fraction = s.substr(point + 1);
    if (fraction.empty() || fraction.size() > 9 || fraction.find_first_not_of("0123456789") != std::string::npos)
      return false;
    s.erase(point);
  }
  if (s.empty() || s.size() > 9) return false;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = minus ? -v : v;
  return true;
}

// A line quoted in a report for the sysop: the first few characters only,
// so that a file linked in by mistake gives nothing of itself away.
constexpr std::size_t kExcerptBytes = 12;

const char* formatName(DropFormat f) {
  switch (f) {
    case DropFormat::Door32: return "DOOR32.SYS";
    case DropFormat::DoorSys: return "DOOR.SYS";
    case DropFormat::DorInfo: return "DORINFOn.DEF";
    case DropFormat::ChainTxt: return "CHAIN.TXT";
  }
  return "";
}

// The lines of the text (CR LF or LF ends), each at most kMaxLineBytes,
// the first kMaxLines of them.
std::variant<std::vector<std::string>, DropFileError> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size() && lines.size() < kMaxLines) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineBytes)
      return DropFileError{static_cast<int>(lines.size()) + 1,
                           "longer than " + std::to_string(kMaxLineBytes) + " bytes", std::nullopt, {}};
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Reads the numbered lines of one file, with the fault of a line as the
// error to give.
class Lines {
 public:
  Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::size_t size() const { return lines_.size(); }
  const std::string& at(int line) const { return lines_[static_cast<std::size_t>(line - 1)]; }
  std::string text(int line) const { return trimmed(at(line)); }
  std::optional<DropFileError> number(int line, const char* what, long long& out) const {
    if (parseNumber(at(line), out)) return std::nullopt;
    return DropFileError{line, std::string(what) + " is not a number", at(line), {}};
  }
  std::optional<DropFileError> number(int line, const char* what, int& out) const {
    long long v = 0;
    if (auto e = number(line, what, v)) return e;
    out = static_cast<int>(v);
    return std::nullopt;
  }

 private:
  std::vector<std::string> lines_;
};

DropFileError missing(std::size_t has, DropFormat format, int needs) {
  return DropFileError{static_cast<int>(has) + 1,
                       "missing: the file has " + std::to_string(has) + (has == 1 ? " line" : " lines") + ", a " +
                           formatName(format) + " has " + std::to_string(needs) +
                           (format == DropFormat::Door32 ? "" : " or more"),
                       std::nullopt,
                       {}};
}

// DOOR32.SYS (DOOR32 Revision 1): 1 comm type (0 local,
// 1 serial, 2 telnet), 2 comm or socket handle, 3 baud rate, 4 the board's
// name and version, 5 user record number, 6 real name, 7 alias, 8 security
// level, 9 minutes left, 10 emulation (0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP,
// 4 MaxGraphics), 11 node number.
std::variant<DropFile, DropFileError> parseDoor32(const Lines& l) {
  constexpr int kUsed = 11;
  if (l.size() < kUsed) return missing(l.size(), DropFormat::Door32, kUsed);
  DropFile d;
  int comm = 0, emulation = 0;
  if (auto e = l.number(1, "the comm type", comm)) return *e;
  if (comm > 2)
    return DropFileError{1, "unknown comm type " + std::to_string(comm) + " (0 local, 1 serial, 2 telnet)",
                         std::nullopt, {}};
  d.comm = static_cast<CommType>(comm);
  d.handleLine = l.at(2);
  d.board = l.text(4);
  d.realName = l.text(6);
  d.alias = l.text(7);
  long long timeLeft = 0;
  // WWIV 5 ("WWIV 5.9.0") writes the time left on line 9 in seconds.
  const bool seconds = startsWithNoCase(d.board, "WWIV");
  if (auto e = l.number(9, seconds ? "the seconds left" : "the minutes left", timeLeft)) return *e;
  d.secondsLeft = seconds ? timeLeft : timeLeft * 60;
  if (auto e = l.number(10, "the emulation", emulation)) return *e;
  d.ansi = emulation != 0;
  if (auto e = l.number(11, "the node number", d.node)) return *e;
  // Synchronet ("Synchronet BBS for Linux  Version 3.22a") hands a comm
  // type 2 door one end of a loopback pair of its own and speaks telnet
  // with the client itself: no telnet on the door's socket.
  if (d.comm == CommType::Telnet && startsWithNoCase(d.board, "Synchronet")) d.socketSpeaksTelnet = false;
  return d;
}

// DOOR.SYS (GAP BBS): 1 COM port (COM0: local), 2 baud rate, 3 parity,
// 4 node number, 5 DTE rate, 6-9 screen, printer, page bell and caller
// alarm toggles, 10 the user's full name, 11 calling from, 12-13 phones,
// 14 password, 15 security level, 16 times on, 17 last date called,
// 18 seconds remaining, 19 minutes remaining, 20 graphics mode (GR ANSI,
// NG none, 7E seven bits), 21-31 page length to the daily download limit;
// the 52-line form goes on with 32 birthdate, 33-34 paths, 35 the sysop's
// name, 36 the user's alias, 37-52 event time to messages left.
std::variant<DropFile, DropFileError> parseDoorSys(const Lines& l) {
  constexpr int kUsed = 20, kAliasLine = 36, kLongForm = 52;
  if (l.size() < kUsed) return missing(l.size(), DropFormat::DoorSys, kUsed);
  DropFile d;
  d.format = DropFormat::DoorSys;
  if (auto e = l.number(4, "the node number", d.node)) return *e;
  d.realName = l.text(10);
  long long minutes = 0;
  if (auto e = l.number(19, "the minutes remaining", minutes)) return *e;
  d.secondsLeft = minutes * 60;
  const std::string graphics = l.text(20);
  if (equalNoCase(graphics, "GR") || equalNoCase(graphics, "RIP"))
    d.ansi = true;
  else if (equalNoCase(graphics, "NG") || equalNoCase(graphics, "7E"))
    d.ansi = false;
  else
    return DropFileError{20, "the graphics mode is not GR, NG or 7E", l.at(20), {}};
  if (l.size() >= kLongForm) d.alias = l.text(kAliasLine);
  return d;
}

// DORINFOn.DEF (RBBS-PC, QuickBBS): 1 the board's name, 2-3 the sysop's
// first and last name, 4 COM port (COM0 local), 5 baud rate and line
// settings, 6 reserved, 7-8 the caller's first and last name, 9 hometown,
// 10 graphics (0 ASCII, 1 ANSI, 2 AVATAR), 11 access level, 12 minutes
// remaining, 13 -1. The node is in the file's name.
std::variant<DropFile, DropFileError> parseDorInfo(const Lines& l, int nameNode) {
  constexpr int kUsed = 12;
  if (l.size() < kUsed) return missing(l.size(), DropFormat::DorInfo, kUsed);
  DropFile d;
  d.format = DropFormat::DorInfo;
  d.node = nameNode;
  const std::string first = l.text(7), last = l.text(8);
  d.realName = last.empty() ? first : first.empty() ? last : first + " " + last;
  int graphics = 0;
  if (auto e = l.number(10, "the graphics", graphics)) return *e;
  d.ansi = graphics != 0;
  long long minutes = 0;
  if (auto e = l.number(12, "the minutes remaining", minutes)) return *e;
  d.secondsLeft = minutes * 60;
  return d;
}

// CHAIN.TXT (WWIV): 1 user number, 2 alias, 3 real name, 4 callsign, 5 age,
// 6 gender, 7 gold, 8 last login, 9-10 screen columns and rows, 11
// security level, 12-13 sysop and co-sysop, 14 ANSI (1 yes, 0 no), 15
// remote, 16 seconds left, 17-31 folders, logs, baud rate, COM port, the
// board's and the sysop's names, the time of the call and the transfers.
std::variant<DropFile, DropFileError> parseChainTxt(const Lines& l) {
  constexpr int kUsed = 16;
  if (l.size() < kUsed) return missing(l.size(), DropFormat::ChainTxt, kUsed);
  DropFile d;
  d.format = DropFormat::ChainTxt;
  d.alias = l.text(2);
  d.realName = l.text(3);
  int ansi = 0;
  if (auto e = l.number(14, "the ANSI flag", ansi)) return *e;
  d.ansi = ansi != 0;
  if (auto e = l.number(16, "the seconds left", d.secondsLeft)) return *e;
  return d;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The names in a folder, sorted (nothing when it cannot be read).
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

DropFileError failure(const std::string& file, const std::string& what) {
  return DropFileError{0, what, std::nullopt, file};
}

}  // namespace

std::string DropFileError::message(const std::string& path, const ReportName& shown) const {
  std::string m = "vornapp: drop file " + shown(path);
  if (line > 0) m += ", line " + std::to_string(line);
  m += ": " + what;
  if (text) {
    const std::string excerpt = text->size() > kExcerptBytes ? shown(text->substr(0, kExcerptBytes)) + "..." : shown(*text);
    m += ": \"" + excerpt + "\"";
  }
  return m;
}

std::string DropFileError::callerMessage() const {
  std::string m = "the drop file";
  if (line > 0) m += ", line " + std::to_string(line);
  return m + ": " + what;
}

std::optional<DropFormat> dropFormatNamed(std::string_view name) {
  if (equalNoCase(name, "DOOR32.SYS")) return DropFormat::Door32;
  if (equalNoCase(name, "DOOR.SYS")) return DropFormat::DoorSys;
  if (equalNoCase(name, "CHAIN.TXT")) return DropFormat::ChainTxt;
  if (dorInfoNode(name) >= 0) return DropFormat::DorInfo;
  return std::nullopt;
}

int dorInfoNode(std::string_view name) {
  if (name.size() != 12 || !startsWithNoCase(name, "DORINFO") || !equalNoCase(name.substr(8), ".DEF")) return -1;
  const char c = name[7];
  if (c >= '1' && c <= '9') return c - '0';
  if (c == '0') return 10;
  if (c >= 'A' && c <= 'Z') return 11 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 11 + (c - 'a');
  return -1;
}

std::variant<DropFile, DropFileError> parseDropFile(std::string_view text, DropFormat format, int nameNode) {
  auto split = splitLines(text);
  if (auto* e = std::get_if<DropFileError>(&split)) return *e;
  const Lines lines(std::move(std::get<std::vector<std::string>>(split)));
  switch (format) {
    case DropFormat::DoorSys: return parseDoorSys(lines);
    case DropFormat::DorInfo: return parseDorInfo(lines, nameNode);
    case DropFormat::ChainTxt: return parseChainTxt(lines);
    case DropFormat::Door32: break;
  }
  return parseDoor32(lines);
}

std::variant<int, DropFileError> commHandle(const DropFile& d) {
  long long h = 0;
  if (!parseNumber(d.handleLine, h, true))
    return DropFileError{2, "the comm handle is not a number", d.handleLine, d.path};
  return static_cast<int>(h);
}

std::variant<DropFile, DropFileError> readDropFile(const std::string& path) {
  std::string file = path;
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  int err = errno;
  if (fd < 0 && err == ENOENT) {
    // The name in another letter case (Linux boards write door32.sys).
    const std::string wanted = baseName(path);
    for (const std::string& n : namesIn(folderOf(path))) {
      if (!equalNoCase(n, wanted)) continue;
      file = joined(folderOf(path), n);
      fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) err = errno;
      break;
    }
  }
  if (fd < 0) return failure(path, std::string("cannot be opened: ") + std::strerror(err));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    // A node's folder: the drop file the door reads best.
    ::close(fd);
    fd = -1;
    const std::vector<std::string> names = namesIn(path);
    for (DropFormat f : {DropFormat::Door32, DropFormat::DoorSys, DropFormat::DorInfo, DropFormat::ChainTxt}) {
      const auto hit = std::find_if(names.begin(), names.end(), [f](const std::string& n) { return dropFormatNamed(n) == f; });
      if (hit == names.end()) continue;
      file = joined(path, *hit);
      fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return failure(file, std::string("cannot be opened: ") + std::strerror(errno));
      break;
    }
    if (fd < 0) return failure(path, "is a folder without a drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, CHAIN.TXT)");
    if (::fstat(fd, &st) != 0) st = {};
  }
  // A FIFO would block for ever, a device give anything.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return failure(file, "is not a regular file");
  }
  std::string text;
  constexpr std::size_t kMaxBytes = kMaxLines * (kMaxLineBytes + 2);
  char buf[4096];
  while (text.size() < kMaxBytes) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, kMaxBytes - text.size()));
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      err = errno;
      ::close(fd);
      return failure(file, std::string("cannot be read: ") + std::strerror(err));
    }
  }
  ::close(fd);
  const std::string name = baseName(file);
  auto parsed = parseDropFile(text, dropFormatNamed(name).value_or(DropFormat::Door32), dorInfoNode(name));
  if (auto* e = std::get_if<DropFileError>(&parsed)) {
    e->file = file;
    return parsed;
  }
  std::get<DropFile>(parsed).path = file;
  return parsed;
}

}  // namespace vorn
