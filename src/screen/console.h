// The text console over the page: the cursor, currentAttr, console output,
// direct cell writes, whole-page save and restore, and the cursor shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "page/screen_image.h"

namespace vorn {

class Console {
 public:
  explicit Console(Platform& platform);

  Platform& platform() { return platform_; }
  Display& display() { return display_; }
  const Display& display() const { return display_; }
  // The live page; whole-page copies go straight to it.
  ScreenImage& page() { return display_.page; }
  const ScreenImage& page() const { return display_.page; }
  // What a monochrome adapter would show; savePage/restorePage use it there.
  ScreenImage& monochromePage() { return monoPage_; }

  std::uint8_t currentAttr = 7;

  // Console operations.
  void moveCursor(int x, int y);
  int cursorX() const { return display_.cursorX; }
  int cursorY() const { return display_.cursorY; }
  void writeChar(std::uint8_t c);
  void writeText(std::string_view s);
  void newLine();
  void clearScreen();
  void clearToLineEnd();
  std::uint8_t readKey();
  bool keyWaiting();

  // Direct writes; they neither move the cursor nor read currentAttr.
  void putCell(int x, int y, std::uint8_t attr, std::uint8_t ch);
  void shadeCell(int x, int y);
  void putStringAt(int x, int y, std::string_view s, std::uint8_t attr);

  void savePage(ScreenImage& image);
  void restorePage(const ScreenImage& image);
  void setCursorShape(std::uint8_t start, std::uint8_t end);
  void setFullScreen(bool on) { display_.fullScreen = on; }

  // Platform services, with the display presented where a step must show.
  void pause(int ms);
  void toneOn(int hz) { platform_.toneOn(hz); }
  void toneOff() { platform_.toneOff(); }
  int randomBelow(int n) { return platform_.randomBelow(n); }
  void seedRandom() { platform_.seedRandom(); }
  DateTime now() { return platform_.now(); }
  void present() { platform_.present(display_); }

 private:
  void store(std::uint8_t c);
  void lineDown();
  void scrollUp();
  void checkBreak();
  [[noreturn]] void ctrlBreak();

  Platform& platform_;
  Display display_;
  ScreenImage monoPage_;
};

}  // namespace vorn
