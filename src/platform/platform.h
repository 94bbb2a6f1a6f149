// The one door between the program and the machine it runs on: keys, pause,
// tone, random numbers, the clock and the presentation of the page.
#pragma once

#include <cstdint>
#include <string>

#include "page/screen_image.h"

namespace vorn {

// Thrown to end the program; the entry point turns it into the exit code.
struct ProgramEnd {
  int code = 0;
  std::string report;  // written to standard output once the terminal is back
};

enum class VideoKind { Colour, Monochrome, Other };

struct DateTime {
  int year = 1993, month = 1, day = 1, hour = 0, minute = 0;
};

// What the display shows: the page, the console cursor and its shape.
// fullScreen is false while the program writes inline on the user's own
// screen (before it takes the screen and after it gives it back).
struct Display {
  ScreenImage page;
  int cursorX = 1;
  int cursorY = 1;
  std::uint8_t shapeStart = 6;
  std::uint8_t shapeEnd = 7;
  bool fullScreen = false;
  std::uint64_t scrolls = 0;  // rows scrolled off the top so far

  bool cursorHidden() const { return (shapeStart & 0x20) != 0; }
};

// PC scan codes of the keys without a character, the byte after the 0
// that readKey gives for them.
namespace scan {
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                              kDown = 80, kPgDn = 81, kInsert = 82, kDelete = 83, kF1 = 59, kF10 = 68,
                              kF11 = 133, kF12 = 134, kShiftTab = 15;
}

// readKey's answer when Ctrl-Break was pressed in place of a key.
inline constexpr int kBreakKey = -1;

class Platform {
 public:
  virtual ~Platform() = default;

  // Shows the display as it stands now. Called before every pause, every
  // blocking key read and every key test, and at the end of the run.
  virtual void present(const Display& display) = 0;

  // One key byte, waiting for it; a key without a character code is 0
  // followed by its scan code. kBreakKey after Ctrl-Break.
  virtual int readKey() = 0;
  // True when a key byte can be read without waiting.
  virtual bool keyWaiting() = 0;
  // Sleeps until a key may have come (or a Ctrl-Break, a resize, ...), for a
  // program that has nothing to do but wait for keyWaiting; reads no key.
  // A platform that cannot sleep on its input waits a short while.
  virtual void waitForKey() { pause(10); }
  // Ctrl-Break was pressed and has not been acted on yet.
  virtual bool breakPending() = 0;
  // Drops every key byte that waits.
  virtual void discardKeys() = 0;

  virtual void pause(int ms) = 0;
  virtual void beep() = 0;
  virtual void toneOn(int hz) = 0;
  virtual void toneOff() = 0;

  virtual void seedRandom() = 0;
  virtual int randomBelow(int n) = 0;

  virtual DateTime now() = 0;
  virtual VideoKind videoKind() = 0;
  // The attribute of the user's own text where the program starts.
  virtual std::uint8_t startAttribute() = 0;
};

}  // namespace vorn
