#include "door/door.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "page/cp437.h"
#include "platform/signals.h"

namespace vorn {

namespace {

// Set by the handlers, acted on where the door waits (the signals are
// blocked everywhere else, so none is missed between a check and a wait).
volatile sig_atomic_t gHangUp = 0;
volatile sig_atomic_t gTerminate = 0;  // SIGTERM: the board ends the door, the caller stays
volatile sig_atomic_t gWinch = 0;

void onHangUp(int) { gHangUp = 1; }
void onTerminate(int) {
  gTerminate = 1;
  gHangUp = 1;
}
void onWinch(int) { gWinch = 1; }

constexpr int kDoorSignals[] = {SIGHUP, SIGTERM, SIGWINCH};

long long monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

timespec toTimespec(long long ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000LL);
  t.tv_nsec = static_cast<long>(ns % 1000000000LL);
  return t;
}

bool isSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A write this small always fits once a pipe or terminal reports room.
constexpr std::size_t kChunk = 4096;

// Over a network an escape sequence may come in two packets.
constexpr int kMinEscDelayMs = 100;

}  // namespace

DoorPlatform::DoorPlatform(DoorLink link, GlyphEncoding glyphs, DoorLimits limits)
    : link_(link),
      limits_(limits),
      glyphs_(glyphs),
      renderer_([glyphs] {
        RenderOptions o;
        o.colour = ColourMode::Ansi16;
        o.cursorShapes = false;
        o.alternateScreen = false;
        o.scrollRegions = false;
        o.glyphs = glyphs;
        o.ansiBbs = true;
        return o;
      }()),
      escDelay_(std::max(escDelayMs(), kMinEscDelayMs)) {
  outIsSocket_ = isSocket(link_.outFd);
  inIsTty_ = !link_.telnet && isatty(link_.inFd) != 0;
  startNs_ = monotonicNs();
  lastKeyNs_ = startNs_;
}

DoorPlatform::~DoorPlatform() { finish(); }

void DoorPlatform::start() {
  if (started_) return;
  started_ = true;
  gHangUp = 0;
  gTerminate = 0;
  gWinch = 0;
  // Any other signal that would end the door gives the caller's screen and
  // a local terminal's modes back first (see the raw mode below); a write
  // past the file-size limit fails with EFBIG and the save says so.
  signals::takeOver({SIGPIPE, SIGXFSZ});
  signals::setRestoreBytes("\x1b[0m\x1b[?25h\x1b[?7h\r\n");
  signals::armRestore(link_.outFd, -1, nullptr);
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onHangUp;
  sigaction(SIGHUP, &sa, nullptr);
  sa.sa_handler = onTerminate;
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_handler = onWinch;
  sigaction(SIGWINCH, &sa, nullptr);
  // SIGPIPE is ignored: a caller gone shows as a write error.
  sigset_t block;
  sigemptyset(&block);
  for (int s : kDoorSignals) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, &oldMask_);
  waitMask_ = oldMask_;
  for (int s : kDoorSignals) sigdelset(&waitMask_, s);

  if (inIsTty_ && tcgetattr(link_.inFd, &saved_) == 0) {
    // A sysop trying the door in a terminal: every byte as the caller's
    // would come, Ctrl-C included.
    const termios t = signals::rawModes(saved_, signals::SignalKeys::Off);
    signals::armRestore(link_.outFd, link_.inFd, &saved_);
    tcsetattr(link_.inFd, TCSADRAIN, &t);
    raw_ = true;
    winsize ws{};
    if (ioctl(link_.inFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
      renderer_.setTerminalSize(ws.ws_col, ws.ws_row);
  }
  if (link_.telnet) {
    out_ = telnet::greeting();
    outPos_ = 0;
    flushOut();
  }
}

void DoorPlatform::finish(const std::string& extraText) {
  if (finished_ || !started_) return;
  finished_ = true;
  if (!hungUp_) {
    // A slow line may need a while for the last page; a caller that takes
    // nothing at all is not waited for longer than this.
    const long long deadline = monotonicNs() + 30000LL * 1000000;
    // What is on its way goes out whole first, then the newest page.
    writeAllBlocking(std::string(), deadline);
    std::string out;
    out.swap(bells_);
    out += renderer_.leave(last_ ? *last_ : Display{}, break_ && renderer_.fullScreen());
    std::string note;
    switch (end_) {
      case DoorEnd::Idle: {
        const long long minutes = limits_.idleMs / 60000;
        note = minutes >= 1 && limits_.idleMs % 60000 == 0
                   ? "No key for " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
                         ": VORNAPP ends here. Call the door again any time."
                   : "No key for too long: VORNAPP ends here. Call the door again any time.";
        break;
      }
      case DoorEnd::TimeUp: note = "Your time on the board is up: VORNAPP ends here."; break;
      default: break;
    }
    if (!note.empty()) out += note + "\r\n";
    for (char c : extraText) {
      if (c == '\n') out += '\r';
      out += c;
    }
    writeAllBlocking(link_.telnet ? telnet::escape(out) : out, deadline);
  }
  if (hungUp_ && terminated_) {
    hungUp_ = false;
    out_ = std::move(terminatedRest_) + renderer_.emergencyRestore(64);
    outPos_ = 0;
    dirty_ = false;
    writeAllBlocking(std::string(), monotonicNs() + 100LL * 1000000);
    hungUp_ = true;
  }
  if (raw_) {
    tcsetattr(link_.inFd, TCSADRAIN, &saved_);
    raw_ = false;
  }
  sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
  for (int s : kDoorSignals) signal(s, SIG_DFL);
  signals::giveBack();
}

bool DoorPlatform::screenTooSmall() const {
  return renderer_.terminalColumns() < kColumns || renderer_.terminalRows() < kRows;
}

void DoorPlatform::hangUp() {
  hungUp_ = true;
  out_.clear();
  outPos_ = 0;
  dirty_ = false;
}

void DoorPlatform::endWith(DoorEnd why) {
  if (end_ == DoorEnd::None) end_ = why;
  throw ProgramEnd{0, {}};
}

void DoorPlatform::serviceSignals() {
  if (gHangUp && !hungUp_) {
    // Stopped at once either way; when the board ends the door the caller is
    // still there, and gets the rest of the frame under way and the modes.
    std::string rest = gTerminate ? out_.substr(outPos_) : std::string();
    hangUp();
    if (gTerminate) {
      terminated_ = true;
      terminatedRest_ = std::move(rest);
    }
  }
  if (gWinch) {
    gWinch = 0;
    winsize ws{};
    if (inIsTty_ && ioctl(link_.inFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      renderer_.setTerminalSize(ws.ws_col, ws.ws_row);
      if (last_) dirty_ = true;
    }
  }
}

void DoorPlatform::checkEnd() {
  serviceSignals();
  if (hungUp_) endWith(DoorEnd::HangUp);
  if (limits_.timeLeftMs >= 0 && monotonicNs() - startNs_ >= limits_.timeLeftMs * 1000000) endWith(DoorEnd::TimeUp);
}

long long DoorPlatform::keyDeadline() const {
  long long d = lastKeyNs_ + limits_.idleMs * 1000000;
  if (limits_.timeLeftMs >= 0) d = std::min(d, startNs_ + limits_.timeLeftMs * 1000000);
  return d;
}

void DoorPlatform::takeData(const std::string& raw) {
  if (raw.empty()) return;
  std::string data;
  if (glyphs_ == GlyphEncoding::Cp437) {
    // A CP437 client types CP437 bytes; the decoder reads UTF-8, so each
    // byte above 127 goes in as its glyph's UTF-8 and comes out as itself.
    for (char c : raw) {
      const auto b = static_cast<std::uint8_t>(c);
      if (b < 0x80)
        data.push_back(c);
      else
        data += cp437::utf8(cp437::toUnicode(b));
    }
  } else {
    data = raw;
  }
  lastKeyNs_ = monotonicNs();
  if (break_) return;  // everything after Ctrl-C is dropped
  const std::size_t ctrlC = data.find('\x03');
  // Keys typed while the notice shows are dropped: the caller cannot see
  // what they would do. Ctrl-C still ends the door.
  const bool blind = screenTooSmall();
  if (ctrlC != std::string::npos) {
    if (!blind) decoder_.feed(std::string_view(data).substr(0, ctrlC));
    break_ = true;
    return;
  }
  if (!blind) decoder_.feed(data);
}

void DoorPlatform::readInput() {
  if (hungUp_) return;
  char buf[1024];
  for (;;) {
    const ssize_t n = ::read(link_.inFd, buf, sizeof buf);
    if (n > 0) {
      if (link_.telnet) {
        std::string data;
        telnetIn_.feed(std::string_view(buf, static_cast<std::size_t>(n)), data);
        // Keys count for the screen size they were typed at.
        std::size_t from = 0;
        for (const auto& r : telnetIn_.takeWindowSizes()) {
          takeData(data.substr(from, r.offset - from));
          from = r.offset;
          renderer_.setTerminalSize(r.size.columns, r.size.rows);
          if (last_) dirty_ = true;
        }
        takeData(data.substr(from));
      } else {
        takeData(std::string(buf, static_cast<std::size_t>(n)));
      }
      // More may wait; never block on it.
      pollfd p{link_.inFd, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    hangUp();  // end of input or an error on the link: never read again
    return;
  }
}

void DoorPlatform::flushOut() {
  while (!hungUp_) {
    if (!outputPending()) {
      if (!dirty_ || !last_) return;
      sendFrame();
      if (!outputPending()) return;
    }
    const char* data = out_.data() + outPos_;
    const std::size_t left = out_.size() - outPos_;
    ssize_t n;
    if (outIsSocket_) {
      n = ::send(link_.outFd, data, left, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      pollfd p{link_.outFd, POLLOUT, 0};
      const int r = poll(&p, 1, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return;
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        hangUp();
        return;
      }
      n = ::write(link_.outFd, data, std::min(left, kChunk));
    }
    if (n > 0) {
      outPos_ += static_cast<std::size_t>(n);
      bytesSent_ += static_cast<std::uint64_t>(n);
      if (!outputPending()) {
        out_.clear();
        outPos_ = 0;
      }
    } else if (n < 0 && (errno == EINTR)) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      hangUp();
      return;
    }
  }
}

void DoorPlatform::sendFrame() {
  std::string bytes;
  bytes.swap(bells_);
  bytes += renderer_.render(*last_);
  dirty_ = false;
  out_ = link_.telnet ? telnet::escape(bytes) : std::move(bytes);
  outPos_ = 0;
}

void DoorPlatform::present(const Display& display) {
  serviceSignals();
  last_ = display;
  dirty_ = true;
  if (hungUp_) return;
  // A frame still on its way is finished first; this one then waits, and
  // a newer one that comes meanwhile takes its place.
  flushOut();
}

DoorPlatform::Wait DoorPlatform::waitIo(long long deadlineNs, bool untilFlushed) {
  for (;;) {
    serviceSignals();
    if (hungUp_) return Wait::Done;
    flushOut();
    if (hungUp_) return Wait::Done;
    const bool sending = outputPending() || (dirty_ && last_);
    if (untilFlushed && !sending) return Wait::Done;

    pollfd p[2]{};
    int count = 1;
    p[0].fd = link_.inFd;
    p[0].events = POLLIN;
    if (link_.outFd == link_.inFd) {
      if (sending) p[0].events |= POLLOUT;
    } else {
      // Watched even when there is nothing to send: an error there is the
      // caller gone.
      p[1].fd = link_.outFd;
      p[1].events = sending ? POLLOUT : 0;
      count = 2;
    }
    timespec ts{};
    const timespec* timeout = nullptr;
    if (deadlineNs >= 0) {
      const long long left = std::max(0LL, deadlineNs - monotonicNs());
      ts = toTimespec(left);
      timeout = &ts;
    }
    const int r = ppoll(p, static_cast<nfds_t>(count), timeout, &waitMask_);
    if (r < 0) {
      if (errno == EINTR) continue;
      hangUp();
      return Wait::Done;
    }
    if (r == 0) return Wait::TimedOut;
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      readInput();
      if (!untilFlushed) return Wait::Done;
    }
    if (count == 2 && (p[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) hangUp();
    // Room on the link: the loop sends more.
  }
}

int DoorPlatform::readKey() {
  idleAsk_ = false;
  paced_ = false;
  for (;;) {
    checkEnd();
    if (break_) return kBreakKey;
    if (screenTooSmall()) decoder_.clear();  // the caller cannot see what a key would do
    if (decoder_.hasKey()) {
      lastKeyNs_ = monotonicNs();
      return decoder_.nextKey();
    }
    if (monotonicNs() >= keyDeadline()) {
      checkEnd();
      endWith(DoorEnd::Idle);
    }
    long long deadline = keyDeadline();
    const bool esc = decoder_.waitsForMore();
    if (esc) deadline = std::min(deadline, monotonicNs() + escDelay_ * 1000000LL);
    if (waitIo(deadline, false) == Wait::TimedOut && esc && !decoder_.hasKey()) decoder_.timeOut();
  }
}

bool DoorPlatform::keyWaiting() {
  checkEnd();
  waitIo(monotonicNs(), false);  // what came meanwhile, and output onwards
  checkEnd();
  if (break_) return true;
  if (screenTooSmall()) decoder_.clear();
  if (decoder_.waitsForMore() && !decoder_.hasKey()) {
    if (waitIo(monotonicNs() + escDelay_ * 1000000LL, false) == Wait::TimedOut) decoder_.timeOut();
    checkEnd();
  }
  if (decoder_.hasKey() || break_) {
    idleAsk_ = false;
    return true;
  }
  if (monotonicNs() >= keyDeadline()) endWith(DoorEnd::Idle);
  // Asked again at once with nothing done in between, the program is only
  // waiting: let it wait a little rather than spin.
  if (idleAsk_) {
    waitIo(monotonicNs() + 5 * 1000000LL, false);
    checkEnd();
  }
  idleAsk_ = !decoder_.hasKey() && !break_;
  return !idleAsk_;
}

void DoorPlatform::discardKeys() {
  if (!hungUp_) {
    pollfd p{link_.inFd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) readInput();
  }
  decoder_.clear();
}

void DoorPlatform::pause(int ms) {
  idleAsk_ = false;
  const long long now = monotonicNs();
  // Pauses in a row keep to their deadlines, so that drawing and sending
  // between them takes nothing from the total.
  if (!paced_ || now - paceNs_ > 100LL * 1000000) paceNs_ = now;
  paceNs_ += static_cast<long long>(ms) * 1000000;
  paced_ = true;
  for (;;) {
    checkEnd();
    if (waitIo(paceNs_, false) == Wait::TimedOut) break;
    if (monotonicNs() >= paceNs_) break;
  }
  checkEnd();
}

bool DoorPlatform::flush(int timeoutMs) {
  writeAllBlocking(std::string(), monotonicNs() + static_cast<long long>(timeoutMs) * 1000000);
  return !hungUp_ && !outputPending() && !(dirty_ && last_);
}

void DoorPlatform::writeAllBlocking(const std::string& bytes, long long deadlineNs) {
  if (hungUp_) return;
  if (!bytes.empty()) {
    out_ = out_.substr(outPos_) + bytes;
    outPos_ = 0;
  }
  // The newest page goes out too (flushOut renders it once there is room).
  while ((outputPending() || (dirty_ && last_)) && !hungUp_ && monotonicNs() < deadlineNs) {
    flushOut();
    if (!outputPending() || hungUp_) continue;
    pollfd p{link_.outFd, POLLOUT, 0};
    const long long left = std::max(1LL, (deadlineNs - monotonicNs()) / 1000000);
    if (poll(&p, 1, static_cast<int>(std::min(left, 100LL))) < 0 && errno != EINTR) break;
  }
}


}  // namespace vorn
