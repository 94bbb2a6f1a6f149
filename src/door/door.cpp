// The door's platform: its start and end, and the calls the program makes.
//
// start() takes the signals over (the door's own are blocked everywhere but
// in the one wait, so that none is missed between a check and a wait), puts
// a local terminal into raw mode and greets over telnet. Every call of the
// program (present, readKey, keyWaiting, pause) first acts on what the
// signals and the link say (a hang-up, the board's SIGTERM, the time's
// end), then waits in waitIo() (pump.cpp), which sends, reads and shows
// the warnings while it waits. A Ctrl-C ends a pause at once. finish()
// gives the caller's screen back: the last page whole, the note on why the
// door ended, the answers still on their way taken in (answers.cpp), then
// the modes and the signals.
#include "door/door.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>

#include "platform/sequences.h"
#include "platform/signals.h"

namespace vorn {

namespace {

// The signals the door only takes note of, acted on where it waits: a
// hang-up, the board ending the door (SIGTERM: the caller stays), a local
// terminal's new size.
constexpr std::initializer_list<int> kDoorSignals = {SIGHUP, SIGTERM, SIGWINCH};

// Over a network an escape sequence may come in two packets: the Esc delay
// is at least this.
constexpr int kMinEscDelayMs = 100;

// The frame time before any pause says otherwise: a curtain's step.
constexpr long long kDefaultFrameNs = 10 * kNsPerMs;

// A slow line may need a while for the last page; a caller that takes
// nothing at all is not waited for longer than this at the end.
constexpr long long kLastPageNs = 30000 * kNsPerMs;

// The rest of a frame under way when the board ended the door goes out
// within this long.
constexpr long long kTerminatedRestNs = 100 * kNsPerMs;

}  // namespace

RenderOptions doorRenderOptions(GlyphEncoding glyphs) {
  RenderOptions o;
  o.colour = ColourMode::Ansi16;
  o.cursorShapes = false;
  o.alternateScreen = false;
  o.scrollRegions = false;
  o.glyphs = glyphs;
  o.ansiBbs = true;
  return o;
}

DoorPlatform::DoorPlatform(DoorLink link, GlyphEncoding glyphs, DoorLimits limits)
    : link_(link),
      glyphs_(glyphs),
      renderer_(doorRenderOptions(glyphs)),
      escDelay_(std::max(escDelayMs(), kMinEscDelayMs)),
      frameNs_(kDefaultFrameNs),
      limits_(limits, monotonicNs()),
      pace_(monotonicNs()) {
  inIsTty_ = !link.telnet && isatty(link.inFd) != 0;
}

DoorPlatform::~DoorPlatform() { finish(); }

void DoorPlatform::start() {
  if (started_) return;
  started_ = true;
  // Any other signal that would end the door gives the caller's screen and
  // a local terminal's modes back first (see the raw mode below); a write
  // past the file-size limit fails with EFBIG and the save says so.
  signals::takeOver({SIGPIPE, SIGXFSZ});
  // What a signal's end sends the caller: default colours, the cursor shown,
  // wrapping on, a fresh line (the renderer turns the cursor off and the
  // wrapping off as it goes; the page it leaves stays).
  signals::setRestoreBytes(seq::resetPen() + seq::cursorVisible(true) + seq::autowrap(true) + "\r\n");
  signals::armRestore(link_.fds().outFd, -1, nullptr);
  for (int s : kDoorSignals) signals::noteOn(s);
  // SIGPIPE is ignored: a caller gone shows as a write error.
  // The door's signals are held but for its one wait (pump.cpp), so that
  // none slips in between looking at the notes and the sleep.
  heldSignals_.emplace(kDoorSignals);

  const int inFd = link_.fds().inFd;
  if (inIsTty_ && tcgetattr(inFd, &saved_) == 0) {
    // A sysop trying the door in a terminal: every byte as the caller's
    // would come, Ctrl-C included.
    const termios t = signals::rawModes(saved_, signals::SignalKeys::Off);
    signals::armRestore(link_.fds().outFd, inFd, &saved_);
    tcsetattr(inFd, TCSADRAIN, &t);
    raw_ = true;
    winsize ws{};
    if (ioctl(inFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
      renderer_.setTerminalSize(ws.ws_col, ws.ws_row);
  }
  link_.greet();
}

void DoorPlatform::rebuildRenderer() {
  const int cols = renderer_.terminalColumns(), rows = renderer_.terminalRows();
  renderer_ = Renderer(doorRenderOptions(glyphs_));
  renderer_.setTerminalSize(cols, rows);
}

void DoorPlatform::finish(const std::string& extraText) {
  if (finished_ || !started_) return;
  finished_ = true;
  // Nothing is asked at the end: the answer would come to the board. Those
  // on their way are waited for below, for the same reason.
  pace_.stopAsking();
  if (!link_.gone()) {
    const long long deadline = monotonicNs() + kLastPageNs;
    // The true page, not a warning over it.
    if (limits_.shown() != CallLimits::Warning::None) {
      limits_.drop();
      if (last_) dirty_ = true;
    }
    // What is on its way goes out whole first, then the newest page.
    writeAllBlocking(std::string(), deadline);
    std::string out;
    out.swap(bells_);
    // A Ctrl-C shows where the program wrote it, on the one screen the
    // caller has: it is not written again below.
    out += renderer_.leave(last_ ? *last_ : Display{}, false);
    std::string note;
    const long long idleMs = limits_.limits().idleMs;
    switch (end_) {
      case DoorEnd::Idle: {
        const long long minutes = idleMs / 60000;
        note = minutes >= 1 && idleMs % 60000 == 0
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
    writeAllBlocking(out, deadline);
    awaitLastAnswers();
  }
  if (link_.gone() && terminated_) {
    // The board ends the door; the caller is still there and gets the rest
    // of the frame under way and the modes.
    DoorLink plain = link_.fds();
    plain.telnet = false;  // the rest is in wire form already
    CallerLink rest(plain);
    rest.queue(terminatedRest_ + renderer_.emergencyRestore(64));
    const long long deadline = monotonicNs() + kTerminatedRestNs;
    while (rest.sending() && !rest.gone() && monotonicNs() < deadline) {
      rest.pump();
      if (!rest.sending()) break;
      pollfd p{link_.fds().outFd, POLLOUT, 0};
      poll(&p, 1, 10);
    }
  }
  if (raw_) {
    tcsetattr(link_.fds().inFd, TCSADRAIN, &saved_);
    raw_ = false;
  }
  heldSignals_.reset();
  signals::giveBack();
}

bool DoorPlatform::screenTooSmall() const {
  return renderer_.terminalColumns() < kColumns || renderer_.terminalRows() < kRows;
}

void DoorPlatform::endWith(DoorEnd why) {
  if (end_ == DoorEnd::None) end_ = why;
  throw ProgramEnd{0, {}};
}

void DoorPlatform::serviceSignals() {
  const bool terminated = signals::noted(SIGTERM);
  if ((terminated || signals::noted(SIGHUP)) && !link_.gone()) {
    // Stopped at once either way; when the board ends the door the caller is
    // still there, and gets the rest of the frame under way and the modes.
    // (That rest is already in wire form.)
    std::string rest = link_.takeQueued();
    link_.hangUp();
    dirty_ = false;
    if (terminated) {
      terminated_ = true;
      terminatedRest_ = std::move(rest);
    }
  }
  if (signals::take(SIGWINCH)) {
    winsize ws{};
    if (inIsTty_ && ioctl(link_.fds().inFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      renderer_.setTerminalSize(ws.ws_col, ws.ws_row);
      if (last_) dirty_ = true;
    }
  }
}

void DoorPlatform::checkEnd() {
  serviceSignals();
  if (link_.gone()) endWith(DoorEnd::HangUp);
  if (limits_.timeUp(monotonicNs())) endWith(DoorEnd::TimeUp);
}

// The Platform.

void DoorPlatform::present(const Display& display) {
  serviceSignals();
  // The program goes on with a page of its own: the first of an effect, if
  // one follows.
  if (pace_.pagePresented()) effectFirst_ = display;
  last_ = display;
  dirty_ = true;
  if (link_.gone()) return;
  // A frame still on its way is finished first; this one then waits, and
  // a newer one that comes meanwhile takes its place.
  flushOut();
}

int DoorPlatform::readKey() {
  spin_.reset();
  pauses_.breakRun();
  const KeyLook look(*this);
  for (;;) {
    checkEnd();
    if (break_) return kBreakKey;
    if (screenTooSmall()) decoder_.clear();  // the caller cannot see what a key would do
    if (decoder_.hasKey()) {
      limits_.keyTaken(monotonicNs());
      return decoder_.nextKey();
    }
    if (monotonicNs() >= limits_.keyDeadlineNs()) {
      checkEnd();
      endWith(DoorEnd::Idle);
    }
    long long deadline = limits_.keyDeadlineNs();
    const bool esc = decoder_.waitsForMore();
    if (esc) deadline = std::min(deadline, monotonicNs() + escDelay_ * kNsPerMs);
    if (waitIo(deadline) == Wait::TimedOut && esc && !decoder_.hasKey()) decoder_.timeOut();
  }
}

bool DoorPlatform::keyWaiting() {
  const KeyLook look(*this);
  checkEnd();
  waitIo(monotonicNs());  // what came meanwhile, and output onwards
  checkEnd();
  if (break_) return true;
  if (screenTooSmall()) decoder_.clear();
  if (decoder_.waitsForMore() && !decoder_.hasKey()) {
    if (waitIo(monotonicNs() + escDelay_ * kNsPerMs) == Wait::TimedOut) decoder_.timeOut();
    checkEnd();
  }
  if (decoder_.hasKey() || break_) {
    spin_.reset();
    return true;
  }
  if (monotonicNs() >= limits_.keyDeadlineNs()) endWith(DoorEnd::Idle);
  if (const int ms = spin_.waitMs(); ms > 0) {
    waitIo(monotonicNs() + ms * kNsPerMs);
    checkEnd();
  }
  const bool nothing = !decoder_.hasKey() && !break_;
  spin_.found(nothing);
  return !nothing;
}

void DoorPlatform::discardKeys() {
  if (!link_.gone()) {
    pollfd p{link_.fds().inFd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) readInput();
  }
  decoder_.clear();
}

void DoorPlatform::pause(int ms) {
  spin_.reset();
  frameNs_ = std::max<long long>(1, ms) * kNsPerMs;
  const long long deadline = pauses_.next(ms, monotonicNs());
  // A Ctrl-C ends the pause at once: the program ends with it.
  while (!break_) {
    checkEnd();
    if (waitIo(deadline) == Wait::TimedOut) break;
    if (monotonicNs() >= deadline) break;
  }
  checkEnd();
}

bool DoorPlatform::flush(int timeoutMs) {
  writeAllBlocking(std::string(), monotonicNs() + static_cast<long long>(timeoutMs) * kNsPerMs);
  return !link_.gone() && !link_.sending() && !frameWaiting();
}

}  // namespace vorn
