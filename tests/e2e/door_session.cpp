#include "e2e/door_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "e2e/child_process.h"
#include "e2e/vterm_screen.h"
#include "page/cp437.h"
#include "page/safe_glyphs.h"

#ifndef VORNAPP_BINARY
#error "VORNAPP_BINARY must name the program under test"
#endif

namespace vorn::e2e {

// libvterm fed with what a CP437 client shows: telnet commands taken out,
// each CP437 byte as its Unicode glyph.
struct DoorSession::Terminal {
  VtermScreen screen{kRows, kColumns, ColourReading::AnsiOnly};
  bool telnet = false;
  bool utf8 = false;
  int iacState = 0;  // 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB

  Terminal(bool telnetLink, bool utf8Output) : telnet(telnetLink), utf8(utf8Output) {}

  void feed(std::string_view bytes) {
    std::string data;
    for (char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      if (telnet) {
        switch (iacState) {
          case 0:
            if (b == 255) {
              iacState = 1;
              continue;
            }
            break;
          case 1:
            if (b == 255) {
              iacState = 0;
              break;  // the byte 255
            }
            iacState = (b >= 251 && b <= 254) ? 2 : b == 250 ? 3 : 0;
            continue;
          case 2: iacState = 0; continue;
          case 3:
            if (b == 255) iacState = 4;
            continue;
          case 4: iacState = b == 240 ? 0 : 3; continue;
        }
      }
      if (utf8 || b < 0x7F) {
        data.push_back(ch);
      } else {
        data += cp437::utf8(cp437::toUnicode(b));
      }
    }
    screen.feed(data);
  }
};

std::string writeDropFile(const std::string& dir, const std::vector<std::string>& lines, const std::string& name) {
  const std::string path = dir + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& l : lines) out << l << "\r\n";
  return path;
}

// A link is read for 10 ms between two looks (a wait ends with the door),
// for 2 ms between two looks for the end, and for 20 ms after it.
constexpr ChildSession::Pace kLinkPace{10, true, 2, 20};

DoorSession::DoorSession(DoorSessionOptions options) : ChildSession(kLinkPace), opt_(std::move(options)) {
  const DoorLinkKind kind = opt_.link;
  const bool socketLink = kind == DoorLinkKind::Socket;
  const bool anySocket = socketLink || kind == DoorLinkKind::StdioSocket || kind == DoorLinkKind::Connect ||
                         kind == DoorLinkKind::TcpClient;
  term_ = std::make_unique<Terminal>(opt_.clientTelnet.value_or(anySocket), opt_.utf8);
  constexpr int kChildSocketFd = kSocketFd;
  if (opt_.dropLines) {
    dropFile_ = writeDropFile(opt_.workdir, *opt_.dropLines, opt_.dropName);
  } else if (opt_.dropFile || socketLink) {
    dropFile_ = writeDropFile(opt_.workdir, {socketLink ? "2" : "0", socketLink ? std::to_string(kChildSocketFd) : "0",
                                             "57600", "Mystic BBS 1.12", "7", opt_.realName, opt_.alias, "50",
                                             std::to_string(opt_.minutesLeft), std::to_string(opt_.emulation), "3"},
                              opt_.dropName);
  }
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  int childIn = -1, childOut = -1;
  int listener = -1;
  std::vector<std::string> args{"--door"};
  if (socketLink || kind == DoorLinkKind::StdioSocket) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
    toProgram_ = fromProgram_ = sv[0];
    childIn = childOut = sv[1];
  } else if (kind == DoorLinkKind::Pty) {
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    toProgram_ = fromProgram_ = master;
    childIn = childOut = slave;
  } else if (kind == DoorLinkKind::Connect) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("listen");
    args.push_back("--connect");
    args.push_back(std::to_string(ntohs(a.sin_port)));
  } else if (kind == DoorLinkKind::Pipes) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    toProgram_ = in[1];
    childIn = in[0];
    fromProgram_ = out[0];
    childOut = out[1];
  }
  if (opt_.spareSocket) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
    spareBoard_ = sv[0];
    spareDoor_ = sv[1];
  }
  if (!dropFile_.empty()) {
    args.push_back("--dropfile");
    args.push_back(dropFile_);
  }
  args.insert(args.end(), opt_.extraArgs.begin(), opt_.extraArgs.end());
  // The sysop's record on the door's standard error, where these sessions
  // read it, unless a session says where it goes.
  if (opt_.recordOnStandardError && std::find(args.begin(), args.end(), "--log") == args.end()) {
    args.push_back("--log");
    args.push_back("-");
  }
  std::string binary = VORNAPP_BINARY;
  if (opt_.commandLine) {
    binary = opt_.commandLine->front();
    args.assign(opt_.commandLine->begin() + 1, opt_.commandLine->end());
  }

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    if (!opt_.workdir.empty() && chdir(opt_.workdir.c_str()) != 0) _exit(126);
    setsid();  // no controlling terminal, as under a board (a pty's slave becomes it)
    dup2(err[1], 2);
    // Each descriptor is moved only once nothing it may land on is still
    // needed: any of them may be the lowest free number, 7 included.
    auto handOver = [](int fd) {
      if (fd == kChildSocketFd)
        fcntl(fd, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
      else
        dup2(fd, kChildSocketFd);  // the copy is without close-on-exec
    };
    if (socketLink || kind == DoorLinkKind::Connect || kind == DoorLinkKind::TcpClient) {
      if (socketLink) handOver(childIn);
      // Opened only now: opened before, it could itself be the descriptor
      // the socket was just moved onto.
      const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
      dup2(devNull, 0);
      dup2(devNull, 1);
    } else {
      if (kind == DoorLinkKind::Pty) ioctl(childIn, TIOCSCTTY, 0);
      dup2(childIn, 0);
      dup2(childOut, 1);
      if (opt_.stderrOnLink) dup2(childIn, 2);
    }
    if (spareDoor_ >= 0) handOver(spareDoor_);
    if (!opt_.shellFirst.empty()) {
      std::vector<std::string> shellArgs{"-c", opt_.shellFirst + "; exec \"$0\" \"$@\"", binary};
      shellArgs.insert(shellArgs.end(), args.begin(), args.end());
      execProgram("/bin/sh", shellArgs);
    }
    execProgram(binary, args);
  }
  close(err[1]);
  errPipe_ = err[0];
  fcntl(errPipe_, F_SETFL, O_NONBLOCK);
  if (childIn >= 0) close(childIn);
  if (childOut >= 0 && childOut != childIn) close(childOut);
  if (listener >= 0) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 10000) == 1) toProgram_ = fromProgram_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
  }
  if (kind == DoorLinkKind::TcpClient) {
    // The program listens once it is up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (toProgram_ < 0 && std::chrono::steady_clock::now() < end) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(opt_.tcpPort));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      sockaddr_in self{};
      socklen_t len = sizeof self;
      // A connection to a port nobody listens on yet can meet itself
      // (TCP's simultaneous open, when the local port chosen is that one).
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
          getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len) == 0 && self.sin_port != a.sin_port) {
        toProgram_ = fromProgram_ = fd;
      } else {
        close(fd);
        poll(nullptr, 0, 20);
      }
    }
    if (toProgram_ < 0) throw std::runtime_error("nothing listens on the port");
  }
  if (fromProgram_ >= 0) fcntl(fromProgram_, F_SETFL, fcntl(fromProgram_, F_GETFL) | O_NONBLOCK);
  if (toProgram_ >= 0 && toProgram_ != fromProgram_) fcntl(toProgram_, F_SETFL, fcntl(toProgram_, F_GETFL) | O_NONBLOCK);
  if (anySocket && opt_.nawsColumns > 0) {
    const std::string naws{'\xff', '\xfb', '\x1f', '\xff', '\xfa', '\x1f', static_cast<char>(opt_.nawsColumns >> 8),
                           static_cast<char>(opt_.nawsColumns & 0xff), static_cast<char>(opt_.nawsRows >> 8),
                           static_cast<char>(opt_.nawsRows & 0xff), '\xff', '\xf0'};
    send(naws);
  }
}

std::string DoorSession::unreadOnSpareSocket() {
  std::string out;
  if (spareDoor_ < 0) return out;
  char buf[4096];
  for (ssize_t n; (n = recv(spareDoor_, buf, sizeof buf, MSG_DONTWAIT)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

DoorSession::~DoorSession() {
  endChild();
  if (toProgram_ >= 0) close(toProgram_);
  if (fromProgram_ >= 0 && fromProgram_ != toProgram_) close(fromProgram_);
  if (errPipe_ >= 0) close(errPipe_);
  if (spareBoard_ >= 0) close(spareBoard_);
  if (spareDoor_ >= 0) close(spareDoor_);
}

void DoorSession::send(std::string_view bytes) {
  pump();
  // The program is busy writing: make room.
  if (toProgram_ >= 0) writeAll(toProgram_, bytes, [this] { readAvailable(5); });
}

void DoorSession::hangUp() {
  pump();
  if (toProgram_ >= 0) close(toProgram_);
  if (fromProgram_ >= 0 && fromProgram_ != toProgram_) close(fromProgram_);
  toProgram_ = fromProgram_ = -1;
}

void DoorSession::readRaw() {
  if (fromProgram_ < 0) return;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fromProgram_, buf, sizeof buf);
    if (n <= 0) return;
    wire_.append(buf, static_cast<std::size_t>(n));
    unfed_.emplace_back(std::chrono::steady_clock::now(), std::string(buf, static_cast<std::size_t>(n)));
  }
}

std::optional<std::chrono::steady_clock::time_point> DoorSession::catchUp(const std::function<bool()>& condition) {
  std::size_t i = 0;
  std::optional<std::chrono::steady_clock::time_point> when;
  for (; i < unfed_.size(); ++i) {
    term_->feed(unfed_[i].second);
    if (condition()) {
      when = unfed_[i].first;
      ++i;
      break;
    }
  }
  unfed_.erase(unfed_.begin(), unfed_.begin() + static_cast<long>(i));
  return when;
}

void DoorSession::readAvailable(int timeoutMs) {
  for (const auto& piece : unfed_) term_->feed(piece.second);
  unfed_.clear();
  char buf[16384];
  if (errPipe_ >= 0) {
    for (ssize_t n; (n = ::read(errPipe_, buf, sizeof buf)) > 0;) err_.append(buf, static_cast<std::size_t>(n));
  }
  if (fromProgram_ < 0) {
    if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
    return;
  }
  pollfd p{fromProgram_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  for (;;) {
    const ssize_t n = ::read(fromProgram_, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) linkClosed_ = true;
    if (n <= 0) return;
    wire_.append(buf, static_cast<std::size_t>(n));
    term_->feed(std::string_view(buf, static_cast<std::size_t>(n)));
    answerRequests();
  }
}

void DoorSession::answerRequests() {
  if ((!opt_.answersCursor && opt_.attributesAnswer.empty()) || toProgram_ < 0) return;
  for (;;) {
    const std::size_t cpr = opt_.answersCursor ? wire_.find("\x1b[6n", scanned_) : std::string::npos;
    const std::size_t da = opt_.attributesAnswer.empty() ? std::string::npos : wire_.find("\x1b[c", scanned_);
    const std::size_t at = std::min(cpr, da);
    if (at == std::string::npos) break;
    std::string answer = opt_.attributesAnswer;
    if (at == cpr) {
      const CursorState c = cursor();
      answer = "\x1b[" + std::to_string(c.y) + ";" + std::to_string(c.x) + "R";
    }
    if (::write(toProgram_, answer.data(), answer.size()) < 0) break;
    scanned_ = at + 1;
  }
  // A request cut off at the end is found whole with the next bytes.
  scanned_ = std::max(scanned_, wire_.size() > 3 ? wire_.size() - 3 : 0);
}

bool DoorSession::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return term_->screen.hasText(text); }, timeout);
}

std::string DoorSession::errorText() {
  pump();
  return err_;
}

ScreenCell DoorSession::cell(int x, int y) {
  ScreenCell s = term_->screen.cell(x, y);
  // SGR 1 with a colour of 30-37 is the bright colour on a BBS client.
  if (s.bold && s.fg >= 0 && s.fg < 8) s.fg += 8;
  return s;
}

std::string DoorSession::rowText(int y) { return term_->screen.rowText(y); }

std::string DoorSession::screenText() { return term_->screen.screenText(); }

CursorState DoorSession::cursor() {
  CursorState c;
  term_->screen.cursorPosition(c);
  return c;
}

bool DoorSession::shows(int x, int y, vorn::Cell expected, bool) {
  // As the caller sees it: a client's default colours are light grey on
  // black, and a blank shows no foreground (nor blinks).
  const ScreenCell c = cell(x, y);
  std::uint8_t b = expected.ch;
  if (!opt_.utf8) b = safeGlyph(b);
  const bool blank = b == 0 || b == ' ' || b == 255;
  const bool shownBlank = c.glyph == U' ' || c.glyph == U'\u00a0';
  const int fg = c.fg == -1 ? 7 : c.fg;
  const int bg = c.bg == -1 ? 0 : c.bg;
  if (blank) return shownBlank && bg == ((expected.attr >> 4) & 0x07);
  if (b == 219)  // the full block hides its background
    return c.glyph == cp437::toUnicode(b) && fg == (expected.attr & 0x0F) && c.blink == ((expected.attr & 0x80) != 0);
  return c.glyph == cp437::toUnicode(b) && fg == (expected.attr & 0x0F) && bg == ((expected.attr >> 4) & 0x07) &&
         c.blink == ((expected.attr & 0x80) != 0);
}

bool DoorSession::matches(const ScreenImage& image, int top, int bottom, bool inlinePhase, std::string* why) {
  return matchesImage(
      image, top, bottom, [&](int x, int y, vorn::Cell want) { return shows(x, y, want, inlinePhase); },
      [&](int x, int y) { return cell(x, y); }, [&] { return dump(); }, why);
}

std::string DoorSession::dump() {
  std::ostringstream o;
  const CursorState c = cursor();
  o << "screen (cursor " << c.x << "," << c.y << "):\n";
  o << term_->screen.dumpRows();
  return o.str();
}

}  // namespace vorn::e2e
