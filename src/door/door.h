// The program as a door on a bulletin board: the caller's keys and screen
// over standard I/O or over the telnet socket the board hands over, in the
// ANSI-BBS subset that BBS clients render. The link itself (telnet, the
// send queue, how much the line still holds) is door/link.h; this is the
// platform the program runs on over it: signals, a local terminal's modes,
// the keys, the pacing, the idle and time limits with their warnings.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

#include "door/link.h"
#include "platform/keys.h"
#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/render.h"
#include "platform/system_services.h"

namespace vorn {

struct DoorLimits {
  long long idleMs = 10LL * 60 * 1000;  // no key for this long while waiting for one ends the door
  long long timeLeftMs = -1;            // the caller's time on the board; -1 unlimited
  // How long before each limit the caller is warned (0: never). The idle
  // warning comes only when the idle time is longer than its lead.
  long long idleWarningMs = 30 * 1000;
  long long timeWarningMs = 60 * 1000;
  long long warningShownMs = 5 * 1000;  // the warning's line stands this long
};

// What the door's renderer speaks: the ANSI-BBS subset in 16 colours, the
// glyphs in the given encoding.
RenderOptions doorRenderOptions(GlyphEncoding glyphs);

// Why the door ended on its own side of the program.
enum class DoorEnd { None, HangUp, Idle, TimeUp };

class DoorPlatform : public MachinePlatform {
 public:
  // Keys read ahead of the program are held up to about this many; the
  // link is then not read until the program has taken some, so a caller
  // who types faster than the program reads is held back by the system's
  // flow control.
  static constexpr std::size_t kMaxWaitingKeys = 256;
  // Nor is it read while this much of the door's own output waits to go
  // out (the answers to telnet commands among it).
  static constexpr std::size_t kMaxQueuedOut = 64 * 1024;

  DoorPlatform(DoorLink link, GlyphEncoding glyphs, DoorLimits limits);
  ~DoorPlatform() override;

  DoorPlatform(const DoorPlatform&) = delete;
  DoorPlatform& operator=(const DoorPlatform&) = delete;

  // Says hello over telnet and takes a local terminal into raw mode.
  void start();
  // For `--charset auto`, after start() and before anything is presented:
  // asks the caller's terminal where its cursor stands before and after one
  // two-byte UTF-8 glyph. A cursor moved by one column is a UTF-8 terminal;
  // by two, or no answer within timeoutMs, CP437. The page then goes out in
  // that encoding; the answer is returned.
  GlyphEncoding detectGlyphs(int timeoutMs = 1000);
  GlyphEncoding glyphs() const { return glyphs_; }

  // Gives the caller's screen back (the program's last page shown, then
  // default colours, visible cursor, wrapping on), with the line that says
  // why the door ended when it ended on a time-out; then lets go of the
  // terminal. Nothing is sent after a hang-up. Further calls do nothing.
  void finish(const std::string& extraText = {});

  DoorEnd endReason() const { return end_; }

  // Sends everything presented so far, the newest page last, waiting up to
  // timeoutMs for the link; false when that was not enough (or the caller
  // is gone).
  bool flush(int timeoutMs);
  // Bytes the link has taken so far.
  std::uint64_t bytesSent() const { return link_.bytesSent(); }
  // Key bytes read from the link and not yet taken by the program.
  std::size_t keysWaiting() const { return decoder_.keyCount(); }
  // A warning of the coming end stands on the menu row.
  bool warningShown() const { return warning_ != Warning::None; }

  void present(const Display& display) override;
  int readKey() override;
  bool keyWaiting() override;
  bool breakPending() override { return break_; }
  void discardKeys() override;
  void pause(int ms) override;
  void beep() override { bells_ += '\a'; }
  void toneOn(int) override { bells_ += '\a'; }
  void toneOff() override {}

  // The caller's screen is smaller than the page (the notice shows).
  bool screenTooSmall() const;

 private:
  enum class Wait { Done, TimedOut };
  enum class Warning { None, Idle, Time };
  // Waits up to deadlineNs (monotonic; -1 for ever) for input or, while
  // output waits, for room on the link, and handles what comes meanwhile
  // (output, frames the line has room for, warnings). Returns early (Done)
  // when input arrived or the caller is gone.
  Wait waitIo(long long deadlineNs);
  // There is room for more of the caller's input.
  bool inputRoom() const;
  // Reads what the caller sent, without waiting, while there is room.
  void readInput();
  void takeData(const std::string& raw);
  // Sends what the link takes now, without waiting; renders the newest
  // page once the previous one is out and the line has room for it.
  void flushOut();
  // The newest page's bytes onto the link: it is no longer waiting.
  void sendFrame(const std::string& rendered);
  // A frame's bytes onto the link after the bells rung meanwhile, a request
  // behind them when one is due.
  void queueFrame(const std::string& rendered);
  bool frameWaiting() const { return dirty_ && last_.has_value(); }
  [[noreturn]] void endWith(DoorEnd why);
  // Throws for a hang-up or a time-out that has come.
  void checkEnd();
  long long keyDeadline() const;
  void writeAllBlocking(const std::string& bytes, long long deadlineNs);
  void serviceSignals();
  // Shows or takes down the warnings as their times come; the next time
  // one is due (-1 none).
  void serviceWarnings();
  long long nextWarningNs() const;
  // When each warning is due (monotonic ns), -1 when it is not to come.
  long long timeWarningAt() const;
  long long idleWarningAt() const;
  void showWarning(Warning w, long long now);
  void dropWarning();
  // The page with the warning that stands over it, if one does.
  Display withWarning(const Display& d) const;
  void rebuildRenderer();
  std::optional<CursorReport> askCursor(const std::string& before, long long deadlineNs);

  // Pacing by the caller's answers. A caller's client may take bytes far
  // ahead of what its screen shows (its own receive buffer holds seconds
  // of a slow line, out of the system's sight here); its answer to a
  // cursor position request comes only once it has shown every byte before
  // the request. So now and then a request follows a frame, and the next
  // frame goes out only while what the caller has not shown yet is about
  // one frame time of bytes at the pace its answers tell.
  enum class Answers { Unknown, Given, Never };
  // Whether the caller's screen is close enough behind for another frame;
  // sends a request when one is due (nothing is then waited for here).
  bool callerHasRoom(long long now);
  void sendProbe(long long now);
  // Bytes go to a caller that had shown everything (its busy time starts).
  void markBusy(long long now);
  // Takes the answer to the open request when it came; gives up on a
  // request unanswered too long.
  void takeAnswers(long long now);
  std::uint64_t bytesQueuedTotal() const { return link_.bytesSent() + link_.queued(); }
  // How long a request may stay unanswered; how long the newest page may
  // wait for an answer.
  long long lostAfterNs() const;
  long long holdNs() const;
  // When the pacing wants to look again (-1: nothing to wait for).
  long long probeWakeNs() const;
  // At the end: takes in the answer to the request still on its way, so
  // that it does not reach whatever reads the line next (the board).
  void awaitLastAnswer();
  // The newest page's bytes, the renderer moved on, when it is worth
  // sending now; in an effect on a slow line it may not be (nothing, and
  // pricedUntilNs_ says when to price it again).
  std::optional<std::string> frameWorthSending(long long now);
  // The answers' round trip as known so far.
  long long roundTripNs() const { return std::max(0LL, answerLagNs_); }
  // The program looks for a key (an effect, if one follows, starts when it
  // is done looking), for as long as one of these stands.
  void lookForKey(bool done);
  struct KeyLook {
    explicit KeyLook(DoorPlatform& door) : door_(door) { door_.lookForKey(false); }
    ~KeyLook() { door_.lookForKey(true); }
    KeyLook(const KeyLook&) = delete;
    KeyLook& operator=(const KeyLook&) = delete;
    DoorPlatform& door_;
  };

  CallerLink link_;
  DoorLimits limits_;
  GlyphEncoding glyphs_;
  bool inIsTty_ = false;
  termios saved_{};
  bool raw_ = false;
  bool started_ = false;
  bool finished_ = false;
  sigset_t oldMask_{};
  sigset_t waitMask_{};  // the signal mask while waiting: the door's signals let through

  Renderer renderer_;
  KeyDecoder decoder_;
  int escDelay_;

  std::optional<Display> last_;
  bool dirty_ = false;  // last_ has not been rendered yet (the link was busy)
  std::string bells_;
  long long frameNs_;   // the time between frames, as the last pause gave it
  long long recheckNs_ = -1;  // a frame waits for the line until then

  bool break_ = false;
  bool terminated_ = false;      // by SIGTERM, with the link still there
  std::string terminatedRest_;  // what was left of the frame under way then
  DoorEnd end_ = DoorEnd::None;
  long long startNs_ = 0;
  long long lastKeyNs_ = 0;
  bool answering_ = false;  // detectGlyphs waits for the terminal's answers

  Warning warning_ = Warning::None;
  long long warningUntilNs_ = 0;
  bool timeWarned_ = false;
  long long idleWarnedAt_ = -1;  // lastKeyNs_ when the idle warning last stood

  Answers answers_ = Answers::Unknown;
  bool probeOpen_ = false;          // a request waits for its answer
  int lostProbes_ = 0;              // requests in a row taken for lost
  std::uint64_t probeIndex_ = 0;    // which of the decoder's answers will be its
  std::uint64_t probeMark_ = 0;     // the bytes up to and including it
  long long probeSentNs_ = 0;
  long long firstProbeNs_ = -1;
  std::uint64_t shown_ = 0;         // bytes the caller has shown, by its last answer
  long long busyFromNs_ = -1;       // the caller has had unshown bytes since then (-1: all shown)
  bool busyFromAnswer_ = false;     // since an answer (else since they were sent to an idle caller)
  long long answerLagNs_ = -1;      // how long an answer takes behind the caller's screen (-1: not known)
  bool callerKeepsUp_ = false;      // the last answer came as soon as it could
  double callerRate_ = 0;           // bytes a second the caller shows (0: not known)
  double busyBytes_ = 0;            // what it was measured from: bytes shown,
  double busyNs_ = 0;               // and the time the caller was busy with them
  long long heldSinceNs_ = -1;      // the newest page waits for an answer since then

  // Between the program's looks for a key it runs an effect: the pages
  // then come on their own, and one the caller's pace makes dear waits.
  bool looking_ = false;            // the program looks for a key
  long long effectFromNs_ = 0;      // when it last did
  long long pricedUntilNs_ = -1;    // the page held for its cost is priced again then
  std::optional<Display> effectFirst_;  // the first page after the last look
  bool effectShown_ = true;         // a frame has gone out since that look

  PauseClock pacing_;
  IdleSpinGuard spin_;
};

}  // namespace vorn
