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
#include "platform/files.h"
#include "platform/sequences.h"
#include "platform/signals.h"

namespace vorn {

namespace {

// The signals the terminal acts on itself, where it waits: Ctrl-C
// (Ctrl-Break), a resize, suspension and resumption. Every other signal
// that would end the program gives the terminal back first; SIGPIPE and
// SIGXFSZ are ignored (a write to a terminal gone fails and the next read
// sees the hang-up; a save past the file-size limit fails and says so).
constexpr int kNotedSignals[] = {SIGINT, SIGWINCH, SIGTSTP, SIGCONT};

void installHandlers() {
  signals::takeOver({SIGPIPE, SIGXFSZ});
  for (const int s : kNotedSignals) signals::noteOn(s);
}

bool breakNoted() { return signals::noted(SIGINT); }


// How long the start waits for the answer to the cursor position question.
// An answer that comes later (a slow link) is still swallowed when it comes.
constexpr int kAnswerWaitMs = 100;

bool signalNoted() {
  for (const int s : kNotedSignals)
    if (signals::noted(s)) return true;
  return false;
}

// Keys decoded but not taken yet beyond which the terminal is not read:
// its input then waits in the kernel, whose buffer holds the sender back.
constexpr std::size_t kMaxWaitingKeys = 512;

}  // namespace

TerminalPlatform::TerminalPlatform(int ttyFd)
    : fd_(ttyFd),
      renderer_(renderOptionsFromEnvironment()),
      escDelay_(escDelayMs()) {
  tcgetattr(fd_, &saved_);
  prepareEmergencyRestore();
  installHandlers();
  enterRaw();
  updateSize();
  askCursorPosition();
}

TerminalPlatform::~TerminalPlatform() { restore(); }

void TerminalPlatform::enterRaw() {
  // Bytes as they come, no echo, no translation; Ctrl-C is Ctrl-Break and
  // Ctrl-Z suspends.
  const termios t = signals::rawModes(saved_, signals::SignalKeys::Kept);
  tcsetattr(fd_, TCSADRAIN, &t);
  raw_ = true;
  signals::armRestore(fd_, fd_, &saved_);
}

void TerminalPlatform::leaveRaw() {
  if (!raw_) return;
  tcsetattr(fd_, TCSADRAIN, &saved_);
  raw_ = false;
  signals::disarmRestore();
}

void TerminalPlatform::write(const std::string& bytes) {
  // A failure means the terminal is gone; reading it will tell.
  writeWhole(fd_, bytes, true);
}

void TerminalPlatform::updateSize() {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    renderer_.setTerminalSize(ws.ws_col, ws.ws_row);
}

void TerminalPlatform::prepareEmergencyRestore() {
  signals::setRestoreBytes(renderer_.emergencyRestore(signals::kMaxRestoreBytes));
}

void TerminalPlatform::askCursorPosition() {
  // Where the shell left the cursor: the program starts on a line of its own.
  decoder_.expectCursorReport();
  write(seq::cursorPositionRequest());
  const long long end = monotonicNs() + kAnswerWaitMs * kNsPerMs;
  while (!decoder_.cursorReport() && decoder_.keyCount() < kMaxWaitingKeys) {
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
  // Enough keys wait already: what comes stays with the terminal until the
  // program has taken them.
  if (decoder_.keyCount() >= kMaxWaitingKeys) return false;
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
  signals::actAsDefault(SIGTSTP);  // stopped here until the shell continues us
  signals::clearNote(SIGCONT);
  enterRaw();
  renderer_.resume();
  updateSize();
  redraw();
}

void TerminalPlatform::serviceSignals() {
  if (signals::take(SIGTSTP)) suspend();
  if (signals::take(SIGCONT)) {
    // Stopped and continued from outside: the modes and the screen may have
    // been changed meanwhile.
    enterRaw();
    renderer_.forget();
    updateSize();
    redraw();
  }
  if (signals::take(SIGWINCH)) {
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
    if (breakNoted()) return kBreakKey;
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
    if (breakNoted() || decoder_.hasKey()) return true;
    if (decoder_.waitsForMore()) {
      // A lone Esc is a key only after its delay.
      if (!readInput(escDelay_) && !signalNoted()) decoder_.timeOut();
      if (signalNoted() && !breakNoted()) return false;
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
  if (breakNoted() || decoder_.hasKey()) return;
  if (decoder_.waitsForMore()) {
    if (!readInput(escDelay_) && !signalNoted()) decoder_.timeOut();
    return;
  }
  // Sleeps until the terminal has bytes or a signal comes; the signals are
  // let in only inside ppoll, so that none slips in between the test of
  // the notes and the sleep.
  bool ready = false;
  {
    const signals::HeldSignals held{SIGINT, SIGWINCH, SIGTSTP, SIGCONT};
    if (!signalNoted()) {
      pollfd p{fd_, POLLIN, 0};
      ready = held.wait(&p, 1, nullptr) > 0;
    }
  }
  if (ready) readInput(0);
}

bool TerminalPlatform::breakPending() { return breakNoted(); }

void TerminalPlatform::discardKeys() {
  decoder_.clear();
  tcflush(fd_, TCIFLUSH);
}

void TerminalPlatform::pause(int ms) {
  spin_.reset();
  const timespec deadline = toTimespec(pacing_.next(ms, monotonicNs()));
  // Ctrl-C ends the pause at once: the program ends with it.
  while (!breakNoted() && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    serviceSignals();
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
  const bool breakFullScreen = breakNoted() && renderer_.fullScreen();
  out += renderer_.leave(last_ ? *last_ : Display{}, breakFullScreen);
  write(out);
  giveBackKeys();
  leaveRaw();
  signals::giveBack();
}

}  // namespace vorn
