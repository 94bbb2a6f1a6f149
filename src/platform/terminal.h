// The platform on a real terminal: the page drawn on the controlling
// terminal, keys read from it, pauses on the monotonic clock, the tone as
// the terminal bell.
#pragma once

#include <termios.h>

#include <ctime>
#include <optional>
#include <string>

#include "platform/keys.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/system_services.h"
#include "platform/render.h"

namespace vorn {

class TerminalPlatform : public MachinePlatform {
 public:
  // Takes over the terminal open on ttyFd: raw mode, handlers that give the
  // terminal back on every signal that ends the program, and the cursor
  // brought to the start of a fresh line. The descriptor stays the caller's.
  explicit TerminalPlatform(int ttyFd);
  ~TerminalPlatform() override;

  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // Gives the terminal back: the normal screen, a fresh line, default
  // colours, visible cursor in its default shape, the modes it had. Keys
  // typed but not read go back to the terminal for whatever reads next.
  // Further calls do nothing.
  void restore();

  void present(const Display& display) override;
  int readKey() override;
  bool keyWaiting() override;
  void waitForKey() override;
  bool breakPending() override;
  void discardKeys() override;
  void pause(int ms) override;
  void beep() override;
  void toneOn(int hz) override;
  void toneOff() override {}

  // Key bytes decoded and not taken yet.
  std::size_t keysHeld() const { return decoder_.keyCount(); }

 private:
  void enterRaw();
  void leaveRaw();
  void write(const std::string& bytes);
  void updateSize();
  void prepareEmergencyRestore();
  // Acts on what the signal handlers noted: resize, suspension, resumption.
  void serviceSignals();
  void suspend();
  void redraw();
  // Reads what the terminal has into the decoder, waiting up to timeoutMs
  // (-1: for ever). False when nothing came in that time.
  bool readInput(int timeoutMs);
  void askCursorPosition();
  void giveBackKeys();

  int fd_;
  termios saved_{};
  bool raw_ = false;
  bool restored_ = false;
  Renderer renderer_;
  KeyDecoder decoder_{KeyDecoder::Sender::LocalTerminal};
  std::optional<Display> last_;
  std::string pendingOut_;  // bells, sent with the next presentation
  int escDelay_;
  PauseClock pacing_;
  IdleSpinGuard spin_;
};

}  // namespace vorn
