#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/capabilities.h"

namespace vorn {

namespace {

// What the signal handlers share with the program. The handlers for the
// signals that end the program write a restore string prepared in advance
// and put the terminal modes back; the others only take note.
volatile sig_atomic_t gBreak = 0;
volatile sig_atomic_t gWinch = 0;
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gCont = 0;
volatile sig_atomic_t gActive = 0;  // the terminal is ours and must be given back
int gFd = -1;
termios gSaved{};
// Room for the inline lines drawn again on a terminal without an alternate
// screen; a longer restore falls back to a plain clear.
char gRestore[2][4096];
volatile sig_atomic_t gRestoreLen[2] = {0, 0};
volatile sig_atomic_t gRestoreIdx = 0;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void onFatal(int sig) {
  if (gActive) {
    const int i = gRestoreIdx;
    ssize_t r = ::write(gFd, gRestore[i], static_cast<std::size_t>(gRestoreLen[i]));
    (void)r;
    tcsetattr(gFd, TCSANOW, &gSaved);
    gActive = 0;
  }
  // The handler was reset on entry: the signal now does what it always does.
  raise(sig);
}

void onBreak(int) { gBreak = 1; }
void onWinch(int) { gWinch = 1; }
void onStop(int) { gStop = 1; }
void onCont(int) { gCont = 1; }

void handle(int sig, void (*fn)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;  // no SA_RESTART: waits return early and see the note
  sigaction(sig, &sa, nullptr);
}

void installHandlers() {
  for (int s : kFatalSignals) handle(s, onFatal, SA_RESETHAND | SA_NODEFER);
  handle(SIGINT, onBreak, 0);
  handle(SIGWINCH, onWinch, 0);
  handle(SIGTSTP, onStop, 0);
  handle(SIGCONT, onCont, 0);
}

void defaultHandlers() {
  for (int s : kFatalSignals) signal(s, SIG_DFL);
  for (int s : {SIGINT, SIGWINCH, SIGTSTP, SIGCONT}) signal(s, SIG_DFL);
}

// The terminal's control characters that raw mode turns off: the quit
// character, and those of line editing and output control.
// (VEOF and VEOL are left alone: they mean nothing without ICANON, and
// some systems keep VMIN and VTIME in their places.)
constexpr int kUnusedControlKeys[] = {
    VQUIT, VERASE, VKILL, VSTART, VSTOP,
#ifdef VLNEXT
    VLNEXT,
#endif
#ifdef VDISCARD
    VDISCARD,
#endif
#ifdef VREPRINT
    VREPRINT,
#endif
#ifdef VWERASE
    VWERASE,
#endif
#ifdef VSTATUS
    VSTATUS,
#endif
#ifdef VDSUSP
    VDSUSP,
#endif
#ifdef VSWTC
    VSWTC,
#endif
};
#ifdef _POSIX_VDISABLE
constexpr cc_t kDisabled = _POSIX_VDISABLE;
#else
constexpr cc_t kDisabled = 0;
#endif

// How long the start waits for the answer to the cursor position question.
// An answer that comes later (a slow link) is still swallowed when it comes.
constexpr int kAnswerWaitMs = 100;

bool signalNoted() { return gBreak || gStop || gCont || gWinch; }

}  // namespace

TerminalPlatform::TerminalPlatform(int ttyFd)
    : fd_(ttyFd),
      renderer_(renderOptionsFromEnvironment()),
      escDelay_(escDelayMs()) {
  tcgetattr(fd_, &saved_);
  gFd = fd_;
  gSaved = saved_;
  gBreak = 0;
  gWinch = 0;
  gStop = 0;
  gCont = 0;
  prepareEmergencyRestore();
  installHandlers();
  enterRaw();
  updateSize();
  askCursorPosition();
}

TerminalPlatform::~TerminalPlatform() { restore(); }

void TerminalPlatform::enterRaw() {
  termios t = saved_;
  // Bytes as they come, no echo, no translation; the signal keys stay
  // signals (Ctrl-C is Ctrl-Break, Ctrl-Z suspends), without flushing input.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  t.c_lflag |= ISIG | NOFLSH;
  t.c_iflag &= ~static_cast<tcflag_t>(IXOFF);
  // Of the keys the terminal acts on itself, only Ctrl-C (Ctrl-Break) and
  // Ctrl-Z (suspend) stay; every other one is an ordinary key byte here
  // (Ctrl-\ above all: the quit character would end the program).
  for (const int k : kUnusedControlKeys) t.c_cc[k] = kDisabled;
  t.c_cc[VINTR] = 3;
  t.c_cc[VSUSP] = 26;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSADRAIN, &t);
  raw_ = true;
  gActive = 1;
}

void TerminalPlatform::leaveRaw() {
  if (!raw_) return;
  tcsetattr(fd_, TCSADRAIN, &saved_);
  raw_ = false;
  gActive = 0;
}

void TerminalPlatform::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      return;  // the terminal is gone; reading it will tell
    }
  }
}

void TerminalPlatform::updateSize() {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    renderer_.setTerminalSize(ws.ws_col, ws.ws_row);
}

void TerminalPlatform::prepareEmergencyRestore() {
  const std::string s = renderer_.emergencyRestore(sizeof gRestore[0]);
  const int next = 1 - gRestoreIdx;
  const std::size_t n = std::min(s.size(), sizeof gRestore[0]);
  std::memcpy(gRestore[next], s.data(), n);
  gRestoreLen[next] = static_cast<sig_atomic_t>(n);
  gRestoreIdx = next;
}

void TerminalPlatform::askCursorPosition() {
  // Where the shell left the cursor: the program starts on a line of its own.
  decoder_.expectCursorReport();
  write("\x1b[6n");
  const long long end = monotonicNs() + kAnswerWaitMs * kNsPerMs;
  while (!decoder_.cursorReport()) {
    const long long left = end - monotonicNs();
    if (left <= 0) break;
    readInput(static_cast<int>(left / 1000000) + 1);
  }
  if (auto r = decoder_.cursorReport()) {
    if (r->col > 1) write("\r\n");
    return;
  }
  // No answer (yet): a line of blanks one short of the width wraps only
  // when the cursor stood after column 1, and the return then stands at
  // the start of a line of its own either way.
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) write(std::string(ws.ws_col - 1u, ' ') + "\r");
}

bool TerminalPlatform::readInput(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  const int r = poll(&p, 1, timeoutMs);
  if (r <= 0) return false;
  char buf[512];
  const ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n > 0) {
    decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) raise(SIGHUP);  // the terminal hung up
  return false;
}

void TerminalPlatform::redraw() {
  if (last_) write(renderer_.render(*last_));
  prepareEmergencyRestore();
}

void TerminalPlatform::suspend() {
  write(renderer_.suspend(last_ ? *last_ : Display{}));
  leaveRaw();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stopped here until the shell continues us
  handle(SIGTSTP, onStop, 0);
  gCont = 0;
  enterRaw();
  renderer_.resume();
  updateSize();
  redraw();
}

void TerminalPlatform::serviceSignals() {
  if (gStop) {
    gStop = 0;
    suspend();
  }
  if (gCont) {
    // Stopped and continued from outside: the modes and the screen may have
    // been changed meanwhile.
    gCont = 0;
    enterRaw();
    renderer_.forget();
    updateSize();
    redraw();
  }
  if (gWinch) {
    gWinch = 0;
    updateSize();
    redraw();
  }
}

void TerminalPlatform::present(const Display& display) {
  serviceSignals();
  std::string out;
  out.swap(pendingOut_);
  out += renderer_.render(display);
  last_ = display;
  write(out);
  prepareEmergencyRestore();
}

int TerminalPlatform::readKey() {
  spin_.reset();
  pacing_.breakRun();  // a new run of pauses starts after the wait
  for (;;) {
    serviceSignals();
    if (gBreak) return kBreakKey;
    if (decoder_.hasKey()) return decoder_.nextKey();
    if (decoder_.waitsForMore()) {
      if (!readInput(escDelay_) && !signalNoted()) decoder_.timeOut();
    } else {
      readInput(-1);
    }
  }
}

bool TerminalPlatform::keyWaiting() {
  serviceSignals();
  // Asked again at once, with nothing done in between, the program is only
  // waiting: let it wait a little in poll rather than spin.
  int wait = spin_.waitMs();
  spin_.reset();
  for (;;) {
    if (gBreak || decoder_.hasKey()) return true;
    if (decoder_.waitsForMore()) {
      // A lone Esc is a key only after its delay.
      if (!readInput(escDelay_) && !signalNoted()) decoder_.timeOut();
      if (signalNoted() && !gBreak) return false;
      continue;
    }
    // What the terminal has is decoded now: bytes that make no key (a
    // character CP437 lacks, a sequence of no key) are dropped, not
    // reported as a key that a read would then wait for.
    if (!readInput(wait)) break;
    wait = 0;
  }
  spin_.found(true);
  return false;
}

void TerminalPlatform::waitForKey() {
  spin_.reset();
  pacing_.breakRun();
  serviceSignals();
  if (gBreak || decoder_.hasKey()) return;
  if (decoder_.waitsForMore()) {
    if (!readInput(escDelay_) && !signalNoted()) decoder_.timeOut();
    return;
  }
  // Sleeps until the terminal has bytes or a signal comes; the signals are
  // let in only inside ppoll, so that none slips in between the test of
  // the notes and the sleep.
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : {SIGINT, SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, &old);
  bool ready = false;
  if (!signalNoted()) {
    pollfd p{fd_, POLLIN, 0};
    ready = ppoll(&p, 1, nullptr, &old) > 0;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (ready) readInput(0);
}

bool TerminalPlatform::breakPending() { return gBreak != 0; }

void TerminalPlatform::discardKeys() {
  decoder_.clear();
  tcflush(fd_, TCIFLUSH);
}

void TerminalPlatform::pause(int ms) {
  spin_.reset();
  const timespec deadline = toTimespec(pacing_.next(ms));
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) serviceSignals();
}

void TerminalPlatform::beep() { pendingOut_ += '\a'; }

void TerminalPlatform::toneOn(int) { pendingOut_ += '\a'; }


void TerminalPlatform::giveBackKeys() {
  // Keys the program decoded but never took belong to whatever reads the
  // terminal next (the shell): they go back into its input, before the
  // modes are given back so that the terminal does not echo them now.
  // Where the system refuses that (TIOCSTI turned off), they are lost.
  const std::string bytes = decoder_.unreadBytes();
  decoder_.clear();
  for (char b : bytes)
    if (ioctl(fd_, TIOCSTI, &b) != 0) break;
}

void TerminalPlatform::restore() {
  if (restored_) return;
  restored_ = true;
  std::string out;
  out.swap(pendingOut_);
  const bool breakFullScreen = gBreak != 0 && renderer_.fullScreen();
  out += renderer_.leave(last_ ? *last_ : Display{}, breakFullScreen);
  write(out);
  giveBackKeys();
  leaveRaw();
  defaultHandlers();
}

}  // namespace vorn
