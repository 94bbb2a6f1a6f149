// The program as a door on a bulletin board: the caller's keys and screen
// over standard I/O or over the telnet socket the board hands over, in the
// ANSI-BBS subset that BBS clients render. DoorPlatform is the platform the
// program runs on over the link; its jobs are each in a file of its own:
//   door.cpp     the start and the end: signals, a local terminal's modes,
//                the calls the program makes (present, keys, pauses);
//   input.cpp    the caller's input: bytes to keys, Ctrl-C as Ctrl-Break
//                at every moment, the keys held while the notice shows;
//   answers.cpp  the questions to the caller's terminal (cursor position,
//                device attributes) and their answers, which come as events
//                of the key decoder: the charset probe, the pacing's
//                requests, the last answers waited for at the end;
//   pump.cpp     the output pump and the one wait (ppoll) for everything;
// and, pure and fed the time: limits.h (the idle and time limits, their
// warnings over row 2) and pacing.h (when a frame goes, by the caller's
// answers). The link itself (telnet, the send queue, how much the line
// still holds) is link.h.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

#include "door/limits.h"
#include "door/link.h"
#include "door/pacing.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/render.h"
#include "platform/signals.h"
#include "platform/system_services.h"

namespace vorn {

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

  // Says hello over telnet and takes a local terminal into raw mode. (The
  // client is asked who it is behind the first frame.)
  void start();
  // For `--charset auto`, after start() and before anything is presented:
  // asks the caller's terminal where its cursor stands before and after one
  // two-byte UTF-8 glyph. A cursor moved by one column is a UTF-8 terminal;
  // by two, or no answer within timeoutMs, CP437. The page then goes out in
  // that encoding; the answer is returned. A Ctrl-C ends the question at
  // once (the program then ends with Ctrl-Break).
  GlyphEncoding detectGlyphs(int timeoutMs = 1000);
  GlyphEncoding glyphs() const { return glyphs_; }

  // Gives the caller's screen back (the program's last page shown, then
  // default colours, visible cursor, wrapping on), with the line that says
  // why the door ended when it ended on a time-out; then takes in the
  // answers to the requests still out (a few of the caller's round trips,
  // bounded), asking nothing new, and lets go of the terminal. Nothing is
  // sent after a hang-up. Further calls do nothing.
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
  bool warningShown() const { return limits_.shown() != CallLimits::Warning::None; }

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
  // How a wait ended: input came or the caller is gone, or its deadline passed.
  enum class Wait { InputOrGone, TimedOut };

  // door.cpp
  [[noreturn]] void endWith(DoorEnd why);
  // Throws for a hang-up or a time-out that has come.
  void checkEnd();
  void serviceSignals();
  void rebuildRenderer();
  // The program looks for a key (an effect, if one follows, starts when it
  // is done looking), for as long as one of these stands.
  struct KeyLook {
    explicit KeyLook(DoorPlatform& door) : door_(door) { door_.pace_.keyLookBegins(monotonicNs()); }
    ~KeyLook() { door_.pace_.keyLookEnds(monotonicNs()); }
    KeyLook(const KeyLook&) = delete;
    KeyLook& operator=(const KeyLook&) = delete;
    DoorPlatform& door_;
  };

  // input.cpp
  // There is room for more of the caller's input.
  bool inputRoom() const;
  // Reads what the caller sent, without waiting, while there is room.
  void readInput();
  void takeData(const std::string& raw);
  // Ctrl-C came: the program ends with Ctrl-Break, nothing more is asked,
  // and whatever follows is read for the answers in it alone.
  void breakCame();

  // answers.cpp
  // Asks where the cursor stands after the bytes `before` and waits for the
  // answer until deadlineNs (or Ctrl-C).
  std::optional<CursorReport> askCursor(const std::string& before, long long deadlineNs);
  // Asks who the client is; the answer is the decoder's to note.
  void askDeviceAttributes();
  // A pacing request behind what the link holds.
  void sendRequest(long long now);
  // Takes the answer to the pacing's open request when it came; gives up on
  // a request unanswered too long.
  void takeAnswers(long long now);
  // At the end: takes in the answers still on their way, so that they do
  // not reach whatever reads the line next (the board).
  void awaitLastAnswers();
  std::uint64_t bytesQueuedTotal() const { return link_.bytesSent() + link_.queued(); }

  // pump.cpp
  // Waits up to deadlineNs (monotonic; -1 for ever) for input or, while
  // output waits, for room on the link, and handles what comes meanwhile
  // (output, frames the line has room for, warnings). Returns early
  // (InputOrGone) when input arrived or the caller is gone.
  Wait waitIo(long long deadlineNs);
  // Sends what the link takes now, without waiting; renders the newest
  // page once the previous one is out and the line has room for it.
  void flushOut();
  // The newest page's bytes, the renderer moved on, when it is worth
  // sending now; in an effect on a slow line it may not be (nothing, and
  // the pacing says when to weigh it again).
  std::optional<std::string> frameWorthSending(long long now);
  // The newest page's bytes onto the link: it is no longer waiting.
  void sendFrame(const std::string& rendered);
  // A frame's bytes onto the link after the bells rung meanwhile, a request
  // behind them when one is due.
  void queueFrame(const std::string& rendered);
  bool frameWaiting() const { return dirty_ && last_.has_value(); }
  void writeAllBlocking(const std::string& bytes, long long deadlineNs);
  // Shows or takes down the warnings as their times come.
  void serviceWarnings();
  // The page with the warning that stands over it, if one does.
  Display withWarning(const Display& d) const { return limits_.over(d, monotonicNs()); }

  CallerLink link_;
  GlyphEncoding glyphs_;
  bool inIsTty_ = false;
  termios saved_{};
  bool raw_ = false;
  bool started_ = false;
  bool finished_ = false;
  // The door's signals (kDoorSignals), held from start() to finish() but
  // inside the one wait, which lets them through.
  std::optional<signals::HeldSignals> heldSignals_;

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
  bool probingCharset_ = false;  // detectGlyphs waits for the terminal's answers
  bool attributesAsked_ = false;  // the client has been asked who it is

  CallLimits limits_;
  CallerPace pace_;
  std::uint64_t requestIndex_ = 0;  // which of the decoder's cursor answers is the pacing request's
  std::optional<Display> effectFirst_;  // the first page after the last look for a key

  PauseClock pauses_;
  IdleSpinGuard spin_;
};

}  // namespace vorn
