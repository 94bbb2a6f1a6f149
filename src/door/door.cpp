#include "door/door.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "page/cp437.h"
#include "platform/signals.h"

namespace vorn {

namespace {

// The signals the door only takes note of, acted on where it waits (they
// are blocked everywhere else, so none is missed between a check and a
// wait): a hang-up, the board ending the door (SIGTERM: the caller stays),
// a local terminal's new size.
constexpr int kDoorSignals[] = {SIGHUP, SIGTERM, SIGWINCH};

// Over a network an escape sequence may come in two packets.
constexpr int kMinEscDelayMs = 100;

// The frame time before any pause says otherwise: a curtain's step.
constexpr long long kDefaultFrameNs = 10 * kNsPerMs;

// Pacing by the caller's answers: one request is on its way while the
// caller has bytes to show, each right behind the bytes it is to confirm
// (so that the time to its answer is the time the caller was busy), but
// never more often than this; the caller may be this far behind before
// the next frame goes
// (at least these many bytes, and while its pace is not known yet,
// these); the newest page waits no longer than this for an answer.
constexpr long long kProbeEveryNs = 10 * kNsPerMs;
constexpr long long kRoomWindowNs = 50 * kNsPerMs;
constexpr std::uint64_t kMinRoomBytes = 48;
constexpr std::uint64_t kUnknownRoomBytes = 256;
constexpr long long kMaxHoldNs = 2000 * kNsPerMs;
// A request counts as lost (and the caller as one that does not answer)
// after this long, or after several times the time the bytes before it
// need at the caller's pace (the first one: at a slow line's; later ones,
// while the pace is not known, at the slowest a line has).
constexpr long long kFirstAnswerNs = 1500 * kNsPerMs;
constexpr long long kLostAnswerNs = 3000 * kNsPerMs;
constexpr int kMostLostProbes = 3;
constexpr double kSlowestRate = 30;    // 300 bit/s
constexpr double kSlowLineRate = 240;  // 2400 bit/s: the first frame's time on a slow line
// The caller's pace is measured over about this much of its busy time, and
// known once it has been busy this long or shown this much.
constexpr long long kPaceWindowNs = 1000 * kNsPerMs;
constexpr long long kPaceKnownNs = 50 * kNsPerMs;
constexpr double kPaceKnownBytes = 1024;
// An answer later than the round trip by more than this (or an eighth of
// it) comes from a caller that had bytes to show before the request. The
// first answer is taken for a round trip of at most this.
constexpr long long kBacklogNs = 2 * kNsPerMs;
constexpr long long kFirstLagNs = 300 * kNsPerMs;
// At the end, the answer to a request still on its way is waited for at
// least and at most this long.
constexpr long long kLastAnswerMinNs = 500 * kNsPerMs;
constexpr long long kLastAnswerMaxNs = 10000 * kNsPerMs;
// In an effect, a page whose bytes take the caller longer than this, and
// longer than half the time the effect has run so far, waits; it is priced
// again at most this often while pages keep coming.
constexpr long long kDearFrameNs = 300 * kNsPerMs;
constexpr long long kRepriceNs = 10 * kNsPerMs;

// The warnings' line: the menu row, as the program's own messages there
// stand (columns 2-79 blanked, the text from column 3, yellow on black).
constexpr int kWarningRow = 2;
constexpr std::uint8_t kWarningAttr = 14;

std::string spanText(long long ms) {
  const long long s = (ms + 999) / 1000;
  if (s >= 60 && s % 60 == 0) return std::to_string(s / 60) + (s == 60 ? " minute" : " minutes");
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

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
      limits_(limits),
      glyphs_(glyphs),
      renderer_(doorRenderOptions(glyphs)),
      escDelay_(std::max(escDelayMs(), kMinEscDelayMs)),
      frameNs_(kDefaultFrameNs) {
  inIsTty_ = !link.telnet && isatty(link.inFd) != 0;
  startNs_ = monotonicNs();
  lastKeyNs_ = startNs_;
  effectFromNs_ = startNs_;
}

DoorPlatform::~DoorPlatform() { finish(); }

void DoorPlatform::start() {
  if (started_) return;
  started_ = true;
  // Any other signal that would end the door gives the caller's screen and
  // a local terminal's modes back first (see the raw mode below); a write
  // past the file-size limit fails with EFBIG and the save says so.
  signals::takeOver({SIGPIPE, SIGXFSZ});
  signals::setRestoreBytes("\x1b[0m\x1b[?25h\x1b[?7h\r\n");
  signals::armRestore(link_.fds().outFd, -1, nullptr);
  for (int s : kDoorSignals) signals::noteOn(s);
  // SIGPIPE is ignored: a caller gone shows as a write error.
  sigset_t block;
  sigemptyset(&block);
  for (int s : kDoorSignals) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, &oldMask_);
  waitMask_ = oldMask_;
  for (int s : kDoorSignals) sigdelset(&waitMask_, s);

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

std::optional<CursorReport> DoorPlatform::askCursor(const std::string& before, long long deadlineNs) {
  decoder_.expectCursorReport();
  link_.queue(before + "\x1b[6n");
  answering_ = true;
  while (!decoder_.cursorReport() && !link_.gone() && monotonicNs() < deadlineNs) {
    serviceSignals();
    if (link_.gone()) break;
    waitIo(deadlineNs);
  }
  answering_ = false;
  return decoder_.cursorReport();
}

void DoorPlatform::sendProbe(long long now) {
  probeIndex_ = decoder_.reportsTaken() + decoder_.expectedReports();
  decoder_.expectCursorReport();
  markBusy(now);
  link_.queue("\x1b[6n");
  probeMark_ = bytesQueuedTotal();
  probeSentNs_ = now;
  if (firstProbeNs_ < 0) firstProbeNs_ = now;
  probeOpen_ = true;
}

void DoorPlatform::markBusy(long long now) {
  if (busyFromNs_ >= 0) return;
  busyFromNs_ = now;
  busyFromAnswer_ = false;
}

long long DoorPlatform::lostAfterNs() const {
  const double rate = callerRate_ > 0 ? callerRate_ : kSlowestRate;
  const auto owed = static_cast<double>(probeMark_ - std::min(probeMark_, shown_));
  const long long lag = roundTripNs();
  return answers_ == Answers::Unknown ? std::max(kFirstAnswerNs, static_cast<long long>(3e9 * owed / kSlowLineRate))
                                      : std::max(kLostAnswerNs, lag + static_cast<long long>(3e9 * owed / rate));
}

long long DoorPlatform::holdNs() const {
  long long hold = kMaxHoldNs;
  const std::uint64_t behind = bytesQueuedTotal() - std::min(bytesQueuedTotal(), shown_);
  if (callerRate_ > 0) hold = std::max(hold, static_cast<long long>(2e9 * static_cast<double>(behind) / callerRate_));
  return hold;
}

void DoorPlatform::takeAnswers(long long now) {
  if (!probeOpen_) return;
  if (decoder_.reportsTaken() > probeIndex_) {
    // Everything up to the request is on the caller's screen.
    probeOpen_ = false;
    answers_ = Answers::Given;
    lostProbes_ = 0;
    // The answer's lag behind the caller's screen (the network's round
    // trip): the shortest time to an answer seen, rising slowly with the
    // answers that come a little later when the path gets longer (one far
    // later comes from a busy caller). The first answer may be late
    // because the caller was busy: it is taken for no more than a long
    // round trip.
    const long long lag = now - probeSentNs_;
    if (answerLagNs_ < 0)
      answerLagNs_ = std::min(lag, kFirstLagNs);
    else if (lag < answerLagNs_)
      answerLagNs_ = lag;
    else if (lag <= 2 * answerLagNs_ + kBacklogNs)
      answerLagNs_ += (lag - answerLagNs_) / 32;
    const std::uint64_t shown = probeMark_ - std::min(probeMark_, shown_);
    // An answer that took no longer than the round trip says the caller
    // was done before the request reached it: it keeps up, and the time
    // says nothing of its pace (the bytes may have waited on the door, or
    // been read with an earlier request).
    const long long excess = lag - answerLagNs_;
    callerKeepsUp_ = excess < std::max(kBacklogNs, answerLagNs_ / 8);
    if (busyFromNs_ >= 0 && shown > 0 && !callerKeepsUp_) {
      // The pace is the bytes shown over the time the caller was busy with
      // them, over about the last second of it. One answer alone says
      // little: a client answers once it has read the request, and it may
      // have read (and shown) more with it, so the next answer can confirm
      // bytes shown long before. Bytes sent to a caller with nothing else
      // to show reach it, and its answer comes back, a round trip later;
      // after an answer it goes on with what follows at once. It was busy
      // at least as long as the answer was late.
      long long busy = now - busyFromNs_;
      if (!busyFromAnswer_) busy = busy - answerLagNs_;
      busy = std::max(busy, excess);
      busyBytes_ += static_cast<double>(shown);
      busyNs_ += static_cast<double>(std::max(busy, kNsPerMs / 10));
      if (busyNs_ > static_cast<double>(kPaceWindowNs)) {
        busyBytes_ *= static_cast<double>(kPaceWindowNs) / busyNs_;
        busyNs_ = static_cast<double>(kPaceWindowNs);
      }
      if (busyNs_ >= static_cast<double>(kPaceKnownNs) || busyBytes_ >= kPaceKnownBytes)
        callerRate_ = 1e9 * busyBytes_ / std::max(busyNs_, static_cast<double>(kNsPerMs));
    }
    shown_ = std::max(shown_, probeMark_);
    // Still busy with what followed the request (asked about at once), or
    // idle until more comes.
    busyFromNs_ = bytesQueuedTotal() > shown_ ? now : -1;
    busyFromAnswer_ = true;
    if (busyFromNs_ >= 0) sendProbe(now);
    return;
  }
  if (now - probeSentNs_ >= lostAfterNs()) {
    // No answer in time: asked again, up to a few times; then the rest of
    // the call goes as the link alone allows. A late answer is still no key.
    probeOpen_ = false;
    if (answers_ == Answers::Unknown || ++lostProbes_ >= kMostLostProbes) {
      answers_ = Answers::Never;
      heldSinceNs_ = -1;
    }
  }
}

bool DoorPlatform::callerHasRoom(long long now) {
  takeAnswers(now);
  if (answers_ == Answers::Never) return true;
  // Until the first answer (to the request after the first frame) the link
  // alone says when a frame goes: a caller that never answers waits for
  // nothing.
  if (answers_ == Answers::Unknown) return true;
  // A caller that has kept up so far, at a pace not measured yet, gets what
  // the link takes.
  if (callerRate_ <= 0 && callerKeepsUp_) return true;
  const std::uint64_t behind = bytesQueuedTotal() - std::min(bytesQueuedTotal(), shown_);
  // What is on its way to the caller, or on the screen and not confirmed
  // yet for the answer's lag, is no backlog.
  const long long window = std::max(frameNs_, kRoomWindowNs) + roundTripNs();
  const std::uint64_t room =
      callerRate_ > 0 ? std::max(kMinRoomBytes, static_cast<std::uint64_t>(callerRate_ * static_cast<double>(window) / 1e9))
                      : kUnknownRoomBytes;
  if (behind <= room) {
    heldSinceNs_ = -1;
    return true;
  }
  if (!probeOpen_) sendProbe(now);
  if (heldSinceNs_ < 0) heldSinceNs_ = now;
  // Never held for ever on a wrong guess: past its time, the page goes.
  if (now - heldSinceNs_ >= holdNs()) {
    heldSinceNs_ = -1;
    return true;
  }
  return false;
}

long long DoorPlatform::probeWakeNs() const {
  if (answers_ == Answers::Never) return -1;
  long long t = -1;
  if (heldSinceNs_ >= 0) t = heldSinceNs_ + holdNs();
  if (probeOpen_) {
    const long long lost = probeSentNs_ + lostAfterNs();
    t = t < 0 ? lost : std::min(t, lost);
  }
  return t < 0 ? t : std::max(t, monotonicNs() + kNsPerMs);
}

GlyphEncoding DoorPlatform::detectGlyphs(int timeoutMs) {
  const long long deadline = monotonicNs() + static_cast<long long>(timeoutMs) * kNsPerMs;
  // From the start of a line, so that the glyph cannot wrap. "é" is two
  // bytes in UTF-8 and two printable glyphs in CP437; the first frame
  // clears the screen, the glyph with it.
  GlyphEncoding found = GlyphEncoding::Cp437;
  if (const auto first = askCursor("\r", deadline)) {
    if (const auto second = askCursor("\xc3\xa9", deadline)) {
      if (second->row == first->row && second->col == first->col + 1) found = GlyphEncoding::Utf8;
    }
  } else {
    answers_ = Answers::Never;  // a caller that does not answer is not asked again
  }
  link_.queue("\r  \r");
  if (found != glyphs_) {
    glyphs_ = found;
    rebuildRenderer();
  }
  return found;
}

void DoorPlatform::finish(const std::string& extraText) {
  if (finished_ || !started_) return;
  finished_ = true;
  // Nothing is asked at the end: the answer would come to the board. One
  // on its way is waited for below, for the same reason.
  const bool answerDue = probeOpen_ && answers_ == Answers::Given;
  answers_ = Answers::Never;
  if (!link_.gone()) {
    // A slow line may need a while for the last page; a caller that takes
    // nothing at all is not waited for longer than this.
    const long long deadline = monotonicNs() + 30000LL * kNsPerMs;
    // The true page, not a warning over it.
    if (warning_ != Warning::None) dropWarning();
    // What is on its way goes out whole first, then the newest page.
    writeAllBlocking(std::string(), deadline);
    std::string out;
    out.swap(bells_);
    // A Ctrl-C shows where the program wrote it, on the one screen the
    // caller has: it is not written again below.
    out += renderer_.leave(last_ ? *last_ : Display{}, false);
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
    writeAllBlocking(out, deadline);
    if (answerDue) awaitLastAnswer();
  }
  if (link_.gone() && terminated_) {
    // The board ends the door; the caller is still there and gets the rest
    // of the frame under way and the modes.
    DoorLink plain = link_.fds();
    plain.telnet = false;  // the rest is in wire form already
    CallerLink rest(plain);
    rest.queue(terminatedRest_ + renderer_.emergencyRestore(64));
    const long long deadline = monotonicNs() + 100 * kNsPerMs;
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
  sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
  signals::giveBack();
}

void DoorPlatform::awaitLastAnswer() {
  // The caller answers once it has shown what came before the request: as
  // long as that takes at its pace, twice over, within bounds.
  const std::uint64_t owed = probeMark_ - std::min(probeMark_, shown_);
  const double rate = callerRate_ > 0 ? callerRate_ : kSlowLineRate;
  const long long waitNs = std::clamp(static_cast<long long>(2e9 * static_cast<double>(owed) / rate),
                                      kLastAnswerMinNs, kLastAnswerMaxNs);
  const long long deadline = monotonicNs() + waitNs;
  while (decoder_.reportsTaken() <= probeIndex_ && !link_.gone()) {
    const long long left = deadline - monotonicNs();
    if (left <= 0) break;
    pollfd p{link_.fds().inFd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(std::max(1LL, left / kNsPerMs)));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    CallerLink::Input in;
    if (!link_.read(in)) continue;
    // Whatever the caller typed with it goes nowhere: the door is done.
    decoder_.feed(in.data);
    while (decoder_.hasKey()) decoder_.nextKey();
  }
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
  if (limits_.timeLeftMs >= 0 && monotonicNs() - startNs_ >= limits_.timeLeftMs * kNsPerMs) endWith(DoorEnd::TimeUp);
}

long long DoorPlatform::keyDeadline() const {
  long long d = lastKeyNs_ + limits_.idleMs * kNsPerMs;
  if (limits_.timeLeftMs >= 0) d = std::min(d, startNs_ + limits_.timeLeftMs * kNsPerMs);
  return d;
}

// The warnings.

long long DoorPlatform::timeWarningAt() const {
  if (timeWarned_ || limits_.timeLeftMs <= 0 || limits_.timeWarningMs <= 0) return -1;
  return startNs_ + std::max(0LL, limits_.timeLeftMs - limits_.timeWarningMs) * kNsPerMs;
}

long long DoorPlatform::idleWarningAt() const {
  // Once for each stretch without a key, and not over the other warning.
  if (warning_ != Warning::None || limits_.idleWarningMs <= 0 || limits_.idleMs <= limits_.idleWarningMs ||
      idleWarnedAt_ == lastKeyNs_)
    return -1;
  return lastKeyNs_ + (limits_.idleMs - limits_.idleWarningMs) * kNsPerMs;
}

long long DoorPlatform::nextWarningNs() const {
  long long next = -1;
  if (answering_) return next;  // the warnings wait for the terminal's answer
  for (const long long t : {warning_ != Warning::None ? warningUntilNs_ : -1LL, timeWarningAt(), idleWarningAt()})
    if (t >= 0) next = next < 0 ? t : std::min(next, t);
  return next;
}

void DoorPlatform::serviceWarnings() {
  if (link_.gone() || answering_) return;
  const long long now = monotonicNs();
  if (warning_ != Warning::None && now >= warningUntilNs_) dropWarning();
  if (const long long t = timeWarningAt(); t >= 0 && now >= t) {
    timeWarned_ = true;
    showWarning(Warning::Time, now);
  } else if (const long long i = idleWarningAt(); i >= 0 && now >= i) {
    idleWarnedAt_ = lastKeyNs_;
    showWarning(Warning::Idle, now);
  }
}

void DoorPlatform::showWarning(Warning w, long long now) {
  warning_ = w;
  warningUntilNs_ = now + limits_.warningShownMs * kNsPerMs;
  bells_ += '\a';
  dirty_ = true;
  if (!last_) last_ = Display{};
}

void DoorPlatform::dropWarning() {
  warning_ = Warning::None;
  if (last_) dirty_ = true;
}

Display DoorPlatform::withWarning(const Display& d) const {
  if (warning_ == Warning::None) return d;
  std::string text;
  if (warning_ == Warning::Time) {
    const long long left = std::max(0LL, startNs_ + limits_.timeLeftMs * kNsPerMs - monotonicNs()) / kNsPerMs;
    text = "Your time on the board ends in " + spanText(left) + " !  VORNAPP ends then.";
  } else {
    text = "No key for a while: VORNAPP ends in " + spanText(limits_.idleWarningMs) + " !   [KICK A KEY]";
  }
  Display shown = d;
  for (int x = 2; x <= kColumns - 1; ++x) shown.page.setCell(x, kWarningRow, Cell{' ', kWarningAttr});
  for (std::size_t i = 0; i < text.size() && 3 + static_cast<int>(i) <= kColumns - 1; ++i)
    shown.page.setCell(3 + static_cast<int>(i), kWarningRow, Cell{static_cast<std::uint8_t>(text[i]), kWarningAttr});
  return shown;
}

// Input.

bool DoorPlatform::inputRoom() const {
  return decoder_.keyCount() < kMaxWaitingKeys && link_.queued() < kMaxQueuedOut;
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
  if (answering_) {
    // The terminal's answer to the cursor question, and whatever the
    // caller typed meanwhile.
    decoder_.feed(data);
    return;
  }
  if (break_) return;  // everything after Ctrl-C is dropped
  const std::size_t ctrlC = data.find('\x03');
  // Keys typed while the notice shows are dropped: the caller cannot see
  // what they would do. Ctrl-C still ends the door.
  const bool blind = screenTooSmall();
  const std::size_t before = decoder_.keyCount();
  if (ctrlC != std::string::npos) {
    if (!blind) decoder_.feed(std::string_view(data).substr(0, ctrlC));
    break_ = true;
  } else {
    decoder_.feed(data);
    // The answers to the door's requests count; the keys do not.
    if (blind) decoder_.clear();
  }
  // Only what makes a key (or would, with the notice gone) counts as the
  // caller being there: bytes that decode to nothing do not hold off the
  // idle limit.
  const bool keys = break_ || decoder_.keyCount() > before || blind;
  if (!keys) return;
  lastKeyNs_ = monotonicNs();
  // A key takes a warning down, and the call goes on.
  if (warning_ != Warning::None) dropWarning();
}

void DoorPlatform::readInput() {
  while (!link_.gone() && inputRoom()) {
    CallerLink::Input in;
    if (!link_.read(in)) return;
    // Keys count for the screen size they were typed at.
    std::size_t from = 0;
    for (const auto& r : in.sizes) {
      takeData(in.data.substr(from, r.offset - from));
      from = r.offset;
      renderer_.setTerminalSize(r.size.columns, r.size.rows);
      if (last_) dirty_ = true;
    }
    takeData(in.data.substr(from));
    // An answer counts for the moment it came.
    takeAnswers(monotonicNs());
    // More may wait; never block on it.
    pollfd p{link_.fds().inFd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return;
  }
}

// Output.

void DoorPlatform::flushOut() {
  recheckNs_ = -1;
  while (!link_.gone()) {
    link_.pump();
    if (link_.sending() || !frameWaiting()) return;
    // The line must have room for the newest page: were it sent behind
    // what the line still holds, the caller would see it late and every
    // frame meanwhile would queue behind it.
    if (!callerHasRoom(monotonicNs())) {
      recheckNs_ = probeWakeNs();
      return;
    }
    // The caller's answers, where it gives them, say more than the system
    // can: what they confirm it has received too, and bytes the system
    // still holds unsent are unconfirmed. (Bytes sent and not yet
    // acknowledged say nothing here: a client may hold back its
    // acknowledgements until it has something to send.)
    if (answers_ != Answers::Given && !link_.roomForFrame(frameNs_)) {
      recheckNs_ = link_.recheckAtNs(frameNs_);
      return;
    }
    std::optional<std::string> bytes = frameWorthSending(monotonicNs());
    if (!bytes) {
      recheckNs_ = pricedUntilNs_;
      return;
    }
    sendFrame(*bytes);
  }
}

std::optional<std::string> DoorPlatform::frameWorthSending(long long now) {
  // Waiting for a key, the page is what the caller must see; without the
  // caller's pace there is nothing to weigh.
  if (looking_ || answers_ != Answers::Given || callerRate_ <= 0) return renderer_.render(withWarning(*last_));
  if (pricedUntilNs_ >= 0 && now < pricedUntilNs_) return std::nullopt;
  // A page the line carries quickly, or in no more than half the time the
  // effect has run so far, goes: the effect will likely run a while yet,
  // and the line would otherwise stand idle. A dearer one would hold back
  // the page the effect ends on, and the cells it changes mostly go into
  // that one at a lower price; a dissolve's scattered cells cost several
  // times what they cost in a whole page.
  const auto callerNs = [this](const std::string& frame) {
    return static_cast<long long>(1e9 * static_cast<double>(frame.size() + bells_.size()) / callerRate_);
  };
  const long long allowedNs = std::max(kDearFrameNs, (now - effectFromNs_) / 2);
  Renderer priced = renderer_;
  std::string rendered = priced.render(withWarning(*last_));
  const long long needNs = callerNs(rendered);
  if (needNs > allowedNs) {
    // The caller sees at least that the effect has begun: the page it
    // began with is a moment of it too, and goes by the same measure (it
    // may have missed its turn while the line was busy, or cost more than
    // the newest page then did).
    if (!effectShown_ && effectFirst_) {
      Renderer early = renderer_;
      std::string first = early.render(withWarning(*effectFirst_));
      if (callerNs(first) <= allowedNs) {
        renderer_ = std::move(early);
        queueFrame(first);
      }
    }
    // Priced again once the effect has run long enough; newer pages
    // meanwhile are priced at most so often.
    pricedUntilNs_ = std::min(effectFromNs_ + 2 * needNs, now + std::max(kRepriceNs, frameNs_));
    return std::nullopt;
  }
  pricedUntilNs_ = -1;
  renderer_ = std::move(priced);
  return rendered;
}

void DoorPlatform::sendFrame(const std::string& rendered) {
  dirty_ = false;
  queueFrame(rendered);
}

void DoorPlatform::queueFrame(const std::string& rendered) {
  std::string bytes;
  bytes.swap(bells_);
  bytes += rendered;
  if (bytes.empty()) return;
  effectShown_ = true;
  const long long now = monotonicNs();
  markBusy(now);
  link_.queue(bytes);
  if (answers_ != Answers::Never && !probeOpen_ && (firstProbeNs_ < 0 || now - probeSentNs_ >= kProbeEveryNs))
    sendProbe(now);
}

void DoorPlatform::present(const Display& display) {
  serviceSignals();
  if (looking_) {
    // The program goes on with a page of its own: the first of an effect,
    // if one follows.
    effectFirst_ = display;
    effectShown_ = false;
  }
  looking_ = false;
  last_ = display;
  dirty_ = true;
  if (link_.gone()) return;
  // A frame still on its way is finished first; this one then waits, and
  // a newer one that comes meanwhile takes its place.
  flushOut();
}

DoorPlatform::Wait DoorPlatform::waitIo(long long deadlineNs) {
  const int inFd = link_.fds().inFd, outFd = link_.fds().outFd;
  for (;;) {
    serviceSignals();
    if (link_.gone()) return Wait::Done;
    serviceWarnings();
    flushOut();
    if (link_.gone()) return Wait::Done;
    const bool sending = link_.sending();

    // The input is read only while there is room for it; a socket is
    // watched for the caller's hang-up all the same.
    const bool room = inputRoom();
    const short inEvents = static_cast<short>((room ? POLLIN : 0) | (link_.outIsSocket() && inFd == outFd ? POLLRDHUP : 0));
    pollfd p[2]{};
    int count = 1;
    p[0].fd = inFd;
    p[0].events = inEvents;
    if (outFd == inFd) {
      if (sending) p[0].events |= POLLOUT;
    } else {
      // Watched even when there is nothing to send: an error there is the
      // caller gone.
      p[1].fd = outFd;
      p[1].events = sending ? POLLOUT : 0;
      count = 2;
    }
    long long wake = deadlineNs;
    auto sooner = [&wake](long long t) {
      if (t >= 0) wake = wake < 0 ? t : std::min(wake, t);
    };
    sooner(recheckNs_);
    sooner(nextWarningNs());
    timespec ts{};
    const timespec* timeout = nullptr;
    if (wake >= 0) {
      ts = toTimespec(std::max(0LL, wake - monotonicNs()));
      timeout = &ts;
    }
    const int r = ppoll(p, static_cast<nfds_t>(count), timeout, &waitMask_);
    if (r < 0) {
      if (errno == EINTR) continue;
      link_.hangUp();
      return Wait::Done;
    }
    if (r == 0) {
      if (deadlineNs >= 0 && monotonicNs() >= deadlineNs) return Wait::TimedOut;
      continue;  // a frame's or a warning's time: the loop sees to it
    }
    if (!room && (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // Gone while its keys still wait unread: what it typed last is not
      // worth waiting for.
      link_.hangUp();
      return Wait::Done;
    }
    if (room && (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      readInput();
      return Wait::Done;
    }
    if (count == 2 && (p[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) link_.hangUp();
    // Room on the link: the loop sends more.
  }
}

// The Platform.

void DoorPlatform::lookForKey(bool done) {
  looking_ = true;
  effectFromNs_ = monotonicNs();
  if (done) pricedUntilNs_ = -1;
}

int DoorPlatform::readKey() {
  spin_.reset();
  pacing_.breakRun();
  const KeyLook look(*this);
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
  if (monotonicNs() >= keyDeadline()) endWith(DoorEnd::Idle);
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
  const long long deadline = pacing_.next(ms);
  for (;;) {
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

void DoorPlatform::writeAllBlocking(const std::string& bytes, long long deadlineNs) {
  if (link_.gone()) return;
  link_.queue(bytes);
  // The newest page goes out too, whatever the line still holds: after
  // this nothing follows that could take its place.
  while ((link_.sending() || frameWaiting()) && !link_.gone() && monotonicNs() < deadlineNs) {
    link_.pump();
    if (!link_.sending() && frameWaiting()) {
      sendFrame(renderer_.render(withWarning(*last_)));
      continue;
    }
    if (!link_.sending() || link_.gone()) continue;
    pollfd p{link_.fds().outFd, POLLOUT, 0};
    const long long left = std::max(1LL, (deadlineNs - monotonicNs()) / kNsPerMs);
    if (poll(&p, 1, static_cast<int>(std::min(left, 100LL))) < 0 && errno != EINTR) break;
  }
}

}  // namespace vorn
