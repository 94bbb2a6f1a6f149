// The door's start: the command line, where the record goes, the drop
// file, the caller's link (chosen from the drop file and what the
// descriptors are; every other inherited descriptor is closed then), the
// charset, the caller's folder, then the program over the link. A refusal
// at any step goes to the record and, where a caller's line is known, to
// the caller in one line that the door waits to see leave.
#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/files.h"
#include "door_main.h"
#include "door/caller_folder.h"
#include "door/record.h"
#include "door/dropfile.h"
#include "door/telnet.h"
#include "platform/descriptor.h"
#include "platform/clock.h"
#include "review/review.h"
#include "screen/console.h"
#include "state/context.h"
#include "shell/program.h"
#include "state/settings.h"

namespace vorn {

namespace {

// Exit code of a door that cannot start: a bad command line or drop file.
constexpr int kDoorSetupError = 2;

constexpr const char* kAsciiNotice =
    "VORNAPP needs ANSI: switch your terminal to ANSI emulation and call again.\r\n";

// A caller is on a terminal, a socket or a pipe; never on /dev/null, a file
// or nothing at all.
bool callerCanBeOn(FdKind k) { return k == FdKind::Socket || k == FdKind::Terminal || k == FdKind::Pipe; }

std::string describeStandardInput(FdKind k) {
  struct stat st {};
  if (k == FdKind::Closed) return "closed";
  if (::fstat(0, &st) == 0 && S_ISREG(st.st_mode)) return "a file";
  if (::isatty(0) == 0 && S_ISCHR(st.st_mode)) {
    struct stat null {};
    if (::stat("/dev/null", &null) == 0 && null.st_rdev == st.st_rdev) return "/dev/null";
  }
  return "no terminal, socket or pipe";
}

// Both descriptors lead to the same file or device.
bool sameFile(int a, int b) {
  struct stat sa {}, sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A connection to the board listening on 127.0.0.1 at port; -1 with errno.
int connectToBoard(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int r;
  do r = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

struct ChosenLink {
  DoorLink link;
  std::string fallback;  // the line that says so when the other way was taken
};

// The caller's link: --connect; else, for a drop file without a handle or
// without a drop file, standard I/O; else as DOOR32.SYS's comm type says,
// the other way as the fallback (the comm type says which way boards mean
// first, not which way they really give: see below). A socket speaks
// telnet unless the board speaks it itself; --telnet overrides.
std::variant<ChosenLink, std::string> chooseLink(const DoorOptions& opt, const DropFile* d, const ReportName& shown) {
  auto telnet = [&](bool natural) {
    return opt.telnet == TelnetChoice::Yes ? true : opt.telnet == TelnetChoice::No ? false : natural;
  };
  if (opt.connectPort > 0) {
    // ENiGMA½ (io: socket) listens on {srvPort} and waits for the door.
    const int fd = connectToBoard(opt.connectPort);
    if (fd < 0)
      return "vornapp: cannot connect to 127.0.0.1:" + std::to_string(opt.connectPort) + ": " + std::strerror(errno);
    return ChosenLink{DoorLink{fd, fd, telnet(false)}, {}};
  }
  const FdKind in = descriptorKind(0);
  const ChosenLink standardIo{DoorLink{0, 1, telnet(in == FdKind::Socket)}, {}};
  if (d == nullptr || d->format != DropFormat::Door32) {
    if (callerCanBeOn(in)) return standardIo;
    return "vornapp: standard input is " + describeStandardInput(in) +
           ", not a caller's line (a terminal, socket or pipe)" +
           (d == nullptr ? std::string() : ", and a " + std::string(d->format == DropFormat::DoorSys ? "DOOR.SYS"
                                                                     : d->format == DropFormat::DorInfo ? "DORINFOn.DEF"
                                                                                                        : "CHAIN.TXT") +
                                               " names no socket");
  }
  if (d->comm == CommType::Serial)
    return DropFileError{1, "comm type 1 (serial) is not supported: the door runs over telnet "
                            "(comm type 2) or standard I/O (comm type 0)", std::nullopt, d->path}
        .message(d->path, shown);
  // The socket on line 2, read only now that it is used.
  auto socketOnLine2 = [&]() -> std::variant<int, DropFileError> {
    auto h = commHandle(*d);
    if (auto* e = std::get_if<DropFileError>(&h)) return *e;
    const int fd = std::get<int>(h);
    if (fd < 0) return DropFileError{2, "there is no comm handle (" + std::to_string(fd) + ")", std::nullopt, d->path};  // as written
    if (::fcntl(fd, F_GETFD) < 0)
      return DropFileError{2, "the comm handle " + std::to_string(fd) + " is not an open descriptor", std::nullopt, d->path};
    // Anything else open there (a file, a pipe, the board's own standard
    // I/O) would get the caller's page and give no keys.
    if (descriptorKind(fd) != FdKind::Socket)
      return DropFileError{2, "the comm handle " + std::to_string(fd) + " is not a socket", std::nullopt, d->path};
    return fd;
  };
  const std::string stdinIs = describeStandardInput(in);
  if (d->comm == CommType::Local) {
    // Standard I/O first; a door there never touches the handle, which may
    // be the caller's socket that the board reads itself (WWIV's STDIO mode
    // leaves it open in the door). WWIV's socket mode writes comm type 0
    // with the live socket on line 2 and /dev/null on standard input.
    if (callerCanBeOn(in)) return standardIo;
    auto h = socketOnLine2();
    if (auto* e = std::get_if<DropFileError>(&h)) {
      DropFileError why = *e;
      why.what = "standard input is " + stdinIs + ", and " + why.what;
      return why.message(d->path, shown);
    }
    const int fd = std::get<int>(h);
    return ChosenLink{DoorLink{fd, fd, telnet(d->socketSpeaksTelnet)},
                      "comm type 0, but standard input is " + stdinIs + ": the caller is on the socket of line 2 (" +
                          std::to_string(fd) + ")"};
  }
  // Comm type 2: the socket first; ENiGMA½ and Synchronet's Standard I/O
  // write -1 there and hand the caller over on standard I/O.
  auto h = socketOnLine2();
  if (const int* fd = std::get_if<int>(&h)) return ChosenLink{DoorLink{*fd, *fd, telnet(d->socketSpeaksTelnet)}, {}};
  DropFileError why = std::get<DropFileError>(h);
  if (why.text) return why.message(d->path, shown);  // not a number at all
  if (callerCanBeOn(in)) {
    ChosenLink c = standardIo;
    c.fallback = "comm type 2, but " + why.what + ": the caller is on standard I/O";
    return c;
  }
  why.what += ", and standard input is " + stdinIs;
  return why.message(d->path, shown);
}

// The line a caller reads when the door cannot start: what is wrong, in
// at most 79 columns, CR LF.
std::string callerRefusalLine(const std::string& why) {
  constexpr std::size_t kWidth = 79;
  const std::string head = "VORNAPP cannot start: " + why;
  if (head.size() + 24 <= kWidth) return head + ". Please tell the sysop.\r\n";
  if (head.size() + 1 <= kWidth) return head + ".\r\n";
  return head.substr(0, kWidth - 3) + "...\r\n";
}

// A line for the caller as fd must be given it: a terminal that turns LF
// into CR LF itself (the board's pty before the door takes it) gets the
// line with LF alone, so that the caller's screen gets CR LF once.
std::string forTheLink(int fd, std::string line) {
  termios t {};
  if (::tcgetattr(fd, &t) == 0 && (t.c_oflag & OPOST) != 0 && (t.c_oflag & ONLCR) != 0 && line.ends_with("\r\n"))
    line.erase(line.size() - 2, 1);
  return line;
}

// Waits, a few seconds at most, until what was written on fd has left:
// a socket's send queue empty, a pipe read, or, on a terminal (where the
// system does not say what the board has read), until the board hangs up
// or a second has passed.
void drainToCaller(int fd) {
  const long long until = monotonicNs() + 3'000'000'000LL;
  const FdKind kind = descriptorKind(fd);
  if (kind == FdKind::Terminal) {
    pollfd p{fd, 0, 0};
    ::poll(&p, 1, 1000);
    return;
  }
  while (monotonicNs() < until) {
    pollfd gone{fd, 0, 0};
    if (::poll(&gone, 1, 0) > 0 && (gone.revents & (POLLERR | POLLHUP)) != 0) return;  // no reader left
    int queued = 0;
    const unsigned long ask = kind == FdKind::Socket ? SIOCOUTQ : FIONREAD;
    if (::ioctl(fd, ask, &queued) != 0 || queued <= 0) return;
    ::usleep(5000);
  }
}

// The call's limits as the options set them (the time left comes from a
// drop file).
DoorLimits limitsOf(const CallOptions& opt) {
  DoorLimits limits;
  limits.idleMs = static_cast<long long>(std::llround(opt.idleMinutes * 60000.0));
  return limits;
}

// A refusal at the start, once the caller's link is chosen: the record
// and the caller both hear why the door stops (e with or without the
// program's name in front), the caller's line drained before the door ends.
int refuseOnLink(const DoorLink& link, SysopRecord& record, const std::string& e) {
  const std::string why = e.rfind("vornapp: ", 0) == 0 ? e.substr(9) : e;
  record.note(why);
  const std::string line = forTheLink(link.outFd, callerRefusalLine(why));
  writeWhole(link.outFd, link.telnet ? telnet::escape(line) : line);
  drainToCaller(link.outFd);
  return kDoorSetupError;
}

// Closes every descriptor above standard error but those in keep (sorted).
void closeAllBut(std::vector<int> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned from = 3;
  for (int k : keep) {
    if (k < 3) continue;
    if (static_cast<unsigned>(k) > from) ::close_range(from, static_cast<unsigned>(k) - 1, 0);
    from = static_cast<unsigned>(k) + 1;
  }
  ::close_range(from, ~0U, 0);
}

// How the call ended, for the record.
std::string howItEnded(DoorEnd end, int exitCode) {
  switch (end) {
    case DoorEnd::HangUp: return "hang-up";
    case DoorEnd::Idle: return "the idle limit";
    case DoorEnd::TimeUp: return "the time limit";
    case DoorEnd::None: break;
  }
  if (exitCode == 255) return "Ctrl-C";
  if (exitCode == 0) return "quit";
  if (exitCode == 5) return "quit (the question answered N)";
  return "a failed file operation (exit code " + std::to_string(exitCode) + ")";

}

// The sysop's review of the folder over the caller's link; it makes no
// folder and writes no file.
int reviewOverDoor(const DoorLink& link, const DoorOptions& opt, const DoorLimits& limits, SysopRecord& record) {
  ProgramEnd end;
  DoorEnd why = DoorEnd::None;
  int wrong = 0;
  {
    DoorPlatform platform(link, opt.glyphs, limits);
    platform.start();
    if (opt.detectGlyphs) platform.detectGlyphs();
    end = runReview(platform, opt.dir, buildSettings(), &wrong);
    platform.finish(end.report);
    why = platform.endReason();
  }
  record.report(end.report);
  record.note("review ended by " + howItEnded(why, end.code) +
              (wrong == 0 ? std::string() : wrong == 1 ? ", 1 wrong viewing password" : ", " + std::to_string(wrong) + " wrong viewing passwords"));
  record.release();
  return end.code;
}

// The program over the caller's link, saves into callerFolder below
// opt.dir, the record told of each save and of the call's end.
int serveCaller(const DoorLink& link, const DoorOptions& opt, const DoorLimits& limits,
                const std::string& callerFolder, SysopRecord& record) {
  RunResult result;
  DoorEnd end = DoorEnd::None;
  {
    DoorPlatform platform(link, opt.glyphs, limits);
    platform.start();
    if (opt.detectGlyphs) platform.detectGlyphs();
    Console console(platform);
    std::unique_ptr<FileLayer> files = makeSystemFileLayer([&platform] { return platform.breakPending(); });
    Context context(console, *files, buildSettings());
    context.saveDirectory = opt.dir;
    context.callerFolder = callerFolder;
    context.restrictedNames = true;
    context.doorMode = true;
    context.onSave = [&record](const std::string& name, const std::string& path, const std::string& failure) {
      if (failure.empty())
        record.saved(name, path);
      else
        record.note("cannot save " + visibleName(name, true) + " at " + visibleName(path, true) + ": " + failure);
    };
    result = runVornapp(context);
    platform.finish(result.report);
    end = platform.endReason();
  }
  record.report(result.report);
  record.waitForNotify();
  record.note("call ended by " + howItEnded(end, result.exitCode));
  record.release();
  return result.exitCode;
}

}  // namespace

bool asksForCharset(const DoorOptions& opt, const DropFile* d) {
  if (opt.charsetGiven) return opt.detectGlyphs;
  if (d == nullptr) return true;
  if (d->format == DropFormat::ChainTxt) return true;
  return d->format == DropFormat::Door32 && d->board.size() >= 4 && strncasecmp(d->board.c_str(), "WWIV", 4) == 0;
}

std::optional<GlyphEncoding> parseCharset(const std::string& word) {
  if (word == "cp437") return GlyphEncoding::Cp437;
  if (word == "utf8") return GlyphEncoding::Utf8;
  return std::nullopt;
}

std::optional<std::string> takeCallOption(const std::string& name, const std::string& value,
                                          const std::string& shown, CallOptions& o) {
  if (name == "--dir") {
    if (value.empty()) return "vornapp: --dir needs a folder name";
    o.dir = value;
  } else if (name == "--idle") {
    char* end = nullptr;
    errno = 0;
    const double m = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(m) || m <= 0 || m > 24 * 60)
      return "vornapp: --idle wants minutes (more than 0, at most 1440), not \"" + shown + "\"";
    o.idleMinutes = m;
  } else if (name == "--log") {
    if (value.empty()) return "vornapp: --log needs a file name";
    o.logFile = value;
  } else if (name == "--notify") {
    if (value.empty()) return "vornapp: --notify needs a program";
    o.notifyProgram = value;
  } else {
    return std::nullopt;
  }
  return std::string();
}

std::variant<DoorOptions, std::string> parseDoorArguments(const std::vector<std::string>& args) {
  DoorOptions o;
  std::size_t i = (!args.empty() && args[0] == "--door") ? 1 : 0;
  for (; i < args.size(); ++i) {
    std::string name = args[i];
    if (name == "--review") {
      o.review = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (const std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    const bool known = name == "--dropfile" || name == "--dir" || name == "--idle" || name == "--charset" ||
                       name == "--telnet" || name == "--connect" || name == "--log" || name == "--notify";
    if (!known) return "vornapp: unknown door option " + visibleName(args[i], localeIsUtf8());
    if (!hasValue) {
      if (i + 1 >= args.size()) return "vornapp: " + name + " needs a value";
      value = args[++i];
    }
    const std::string shown = visibleName(value, localeIsUtf8());
    if (name == "--dropfile") {
      if (value.empty()) return "vornapp: --dropfile needs a file name";
      o.dropFile = value;
    } else if (const auto taken = takeCallOption(name, value, shown, o)) {
      if (!taken->empty()) return *taken;
    } else if (name == "--charset") {
      o.charsetGiven = true;
      if (value == "auto") {
        o.detectGlyphs = true;
      } else {
        const std::optional<GlyphEncoding> g = parseCharset(value);
        if (!g) return "vornapp: --charset is cp437, utf8 or auto, not \"" + shown + "\"";
        o.glyphs = *g;
        o.detectGlyphs = false;
      }
    } else if (name == "--telnet") {
      if (value == "yes")
        o.telnet = TelnetChoice::Yes;
      else if (value == "no")
        o.telnet = TelnetChoice::No;
      else
        return "vornapp: --telnet is yes or no, not \"" + shown + "\"";
    } else if (name == "--connect") {
      const bool digits = !value.empty() && value.size() <= 5 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      const int port = digits ? std::atoi(value.c_str()) : 0;
      if (port < 1 || port > 65535) return "vornapp: --connect wants a port (1 to 65535), not \"" + shown + "\"";
      o.connectPort = port;
    }
  }
  return o;
}

int runDoor(const std::vector<std::string>& args) {
  auto parsed = parseDoorArguments(args);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return kDoorSetupError;
  }
  DoorOptions& opt = std::get<DoorOptions>(parsed);
  const ReportName shown = [](std::string_view s) { return visibleName(s, localeIsUtf8()); };

  // The record goes where no caller reads it: the --log file, standard
  // error with --log -, else the system log (VORNAPP_SYSTEM_LOG names
  // another socket than /dev/log, for tests).
  SysopRecord record;
  if (const char* socket = std::getenv("VORNAPP_SYSTEM_LOG"); socket != nullptr && *socket != '\0')
    record.setSystemLogSocket(socket);
  // A refusal before the caller's link is chosen: the sysop's line to the
  // record, and what is wrong (no name, nothing of a file) to the caller
  // where standard output is a caller's line, drained before the door ends.
  auto refuseEarly = [&record](const std::string& sysopLine, const std::string& callerWhy) {
    record.line(sysopLine);
    if (callerCanBeOn(descriptorKind(STDOUT_FILENO))) {
      writeWhole(STDOUT_FILENO, forTheLink(STDOUT_FILENO, callerRefusalLine(callerWhy)));
      drainToCaller(STDOUT_FILENO);
    }
    return kDoorSetupError;
  };
  if (opt.logFile == "-") {
    record.useStandardError();
  } else if (!opt.logFile.empty()) {
    if (const auto e = record.openLog(opt.logFile)) {
      std::fprintf(stderr, "%s\n", e->c_str());  // as a bad command line is
      return refuseEarly(*e, "the sysop's log cannot be opened");
    }
  }
  if (!opt.notifyProgram.empty()) record.setNotify(opt.notifyProgram);

  DoorLimits limits = limitsOf(opt);
  std::string callerFolder;  // none without a drop file: the files go in opt.dir
  bool ansi = true;
  std::optional<DropFile> drop;
  if (!opt.dropFile.empty()) {
    auto read = readDropFile(opt.dropFile);
    if (auto* e = std::get_if<DropFileError>(&read)) {
      // The sysop's record names the file; the caller hears only what is
      // wrong.
      return refuseEarly(e->message(e->file.empty() ? opt.dropFile : e->file, shown), e->callerMessage());
    }
    drop = std::get<DropFile>(read);
    const DropFile& d = *drop;
    if (d.secondsLeft >= 0) limits.timeLeftMs = d.secondsLeft * 1000;
    ansi = d.ansi;
    callerFolder = callerFolderName(d.alias.empty() ? d.realName : d.alias);
    record.setCaller(d.node, d.callerName());
  }

  opt.detectGlyphs = asksForCharset(opt, drop ? &*drop : nullptr);
  auto chosen = chooseLink(opt, drop ? &*drop : nullptr, shown);
  if (auto* error = std::get_if<std::string>(&chosen)) {
    record.line(*error);
    return kDoorSetupError;
  }
  const DoorLink link = std::get<ChosenLink>(chosen).link;
  // Nothing the board left open stays in the door (its listening socket,
  // a caller's socket it reads itself), nor reaches a notify program.
  closeAllBut({link.inFd, link.outFd, record.logDescriptor()});
  // Some boards give the door the caller's terminal as its standard error.
  if (sameFile(STDERR_FILENO, link.outFd)) record.holdStandardError(true);
  if (const std::string& f = std::get<ChosenLink>(chosen).fallback; !f.empty()) record.note(f);
  auto toCaller = [&link](const std::string& text) { writeWhole(link.outFd, link.telnet ? telnet::escape(text) : text); };

  if (!ansi) {
    toCaller(kAsciiNotice);
    record.note("call ended: the caller's terminal shows no ANSI");
    return 0;
  }

  // A refusal at the start: the board's log and the caller both hear why
  // the door stops.
  auto refuse = [&](const std::string& e) { return refuseOnLink(link, record, e); };
  if (opt.review) {
    if (const std::string e = reviewRefusal(opt.dir); !e.empty()) return refuse(e);
    return reviewOverDoor(link, opt, limits, record);
  }
  if (const std::string e = callerFolderTrouble(opt.dir, callerFolder); !e.empty()) return refuse(e);
  return serveCaller(link, opt, limits, callerFolder, record);
}

int runWebCall(const WebCall& call) {
  DoorOptions opt;
  static_cast<CallOptions&>(opt) = call;
  opt.glyphs = GlyphEncoding::Utf8;
  opt.telnet = TelnetChoice::No;
  // The server's standard error is no caller's screen: the record goes
  // there unless --log names a file.
  SysopRecord record;
  if (call.logFile.empty() || call.logFile == "-") {
    record.useStandardError();
  } else if (const auto e = record.openLog(call.logFile)) {
    std::fprintf(stderr, "%s\n", e->c_str());
    return kDoorSetupError;
  }
  if (!call.notifyProgram.empty()) record.setNotify(call.notifyProgram);
  record.setCaller(-1, call.name);
  record.note("web call " + visibleName(call.name, true) + " from " + visibleName(call.peer, true));
  DoorLimits limits = limitsOf(opt);
  const DoorLink link{call.fd, call.fd, false};
  if (const std::string e = callerFolderTrouble(opt.dir, call.name); !e.empty())
    return refuseOnLink(link, record, e);
  return serveCaller(link, opt, limits, call.name, record);
}

}  // namespace vorn
