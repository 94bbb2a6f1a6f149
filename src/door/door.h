// The program as a door on a bulletin board: the caller's keys and screen
// over standard I/O or over the telnet socket the board hands over, in the
// ANSI-BBS subset that BBS clients render.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/system_services.h"
#include "platform/render.h"
#include "door/telnet.h"

namespace vorn {

// How the caller is connected.
struct DoorLink {
  int inFd = 0;
  int outFd = 1;
  bool telnet = false;  // the link speaks telnet (a socket from the board)
};

struct DoorLimits {
  long long idleMs = 10LL * 60 * 1000;  // no key for this long while waiting for one ends the door
  long long timeLeftMs = -1;            // the caller's time on the board; -1 unlimited
};

// Why the door ended on its own side of the program.
enum class DoorEnd { None, HangUp, Idle, TimeUp };

class DoorPlatform : public Platform {
 public:
  DoorPlatform(DoorLink link, GlyphEncoding glyphs, DoorLimits limits);
  ~DoorPlatform() override;

  DoorPlatform(const DoorPlatform&) = delete;
  DoorPlatform& operator=(const DoorPlatform&) = delete;

  // Says hello over telnet and takes a local terminal into raw mode.
  void start();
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
  std::uint64_t bytesSent() const { return bytesSent_; }

  void present(const Display& display) override;
  int readKey() override;
  bool keyWaiting() override;
  bool breakPending() override { return break_; }
  void discardKeys() override;
  void pause(int ms) override;
  void beep() override { bells_ += '\a'; }
  void toneOn(int) override { bells_ += '\a'; }
  void toneOff() override {}
  void seedRandom() override { random_.seed(); }
  int randomBelow(int n) override { return random_.below(n); }
  DateTime now() override { return localDateTime(); }
  VideoKind videoKind() override { return VideoKind::Colour; }
  std::uint8_t startAttribute() override { return 7; }

  // The caller's screen is smaller than the page (the notice shows).
  bool screenTooSmall() const;

 private:
  enum class Wait { Done, TimedOut };
  // Waits up to deadlineNs (monotonic; -1 for ever) for input or, while
  // output waits, for room on the link, and handles what comes. Returns
  // early (Done) when input arrived or, with untilFlushed, once every byte
  // of the newest page is out.
  Wait waitIo(long long deadlineNs, bool untilFlushed);
  // Reads what the caller sent, without waiting.
  void readInput();
  void takeData(const std::string& raw);
  // Sends what the link takes now, without waiting; renders the newest
  // page once the previous one is out.
  void flushOut();
  void sendFrame();
  bool outputPending() const { return outPos_ < out_.size(); }
  void hangUp();
  [[noreturn]] void endWith(DoorEnd why);
  // Throws for a hang-up or a time-out that has come.
  void checkEnd();
  long long keyDeadline() const;
  void writeAllBlocking(const std::string& bytes, long long deadlineNs);
  void serviceSignals();

  DoorLink link_;
  DoorLimits limits_;
  GlyphEncoding glyphs_;
  bool outIsSocket_ = false;
  bool inIsTty_ = false;
  termios saved_{};
  bool raw_ = false;
  bool started_ = false;
  bool finished_ = false;
  sigset_t oldMask_{};
  sigset_t waitMask_{};  // the signal mask while waiting: the door's signals let through

  Renderer renderer_;
  KeyDecoder decoder_;
  telnet::InputFilter telnetIn_;
  int escDelay_;

  std::optional<Display> last_;
  bool dirty_ = false;  // last_ has not been rendered yet (the link was busy)
  std::string out_;     // the bytes of the frame being sent
  std::size_t outPos_ = 0;
  std::string bells_;
  std::uint64_t bytesSent_ = 0;

  bool break_ = false;
  bool hungUp_ = false;
  bool terminated_ = false;      // by SIGTERM, with the link still there
  std::string terminatedRest_;  // what was left of the frame under way then
  DoorEnd end_ = DoorEnd::None;
  long long startNs_ = 0;
  long long lastKeyNs_ = 0;
  long long paceNs_ = 0;
  bool paced_ = false;
  bool idleAsk_ = false;
  ClockSeededRandom random_;
};

}  // namespace vorn
