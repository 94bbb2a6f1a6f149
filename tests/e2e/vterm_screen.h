// A libvterm screen fed with UTF-8 and read back cell by cell: the part of
// reading a terminal that the sessions (pseudo-terminal and door) share.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "e2e/e2e_session.h"
#include "page/screen_image.h"

struct VTerm;
struct VTermScreen;

namespace vorn::e2e {

// How the emulator's colours are read as PC colour numbers (see ScreenCell):
// the 16 ANSI indexes only, or also the fixed 256-colour indexes and the
// 24-bit values of the VGA palette.
enum class ColourReading { AnsiOnly, AnsiOrVga };

class VtermScreen {
 public:
  // setup runs before the first reset (callbacks, the alternate screen).
  VtermScreen(int rows, int columns, ColourReading colours,
              const std::function<void(VTerm*, VTermScreen*)>& setup = {});
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  VTerm* vt() const { return vt_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  void resize(int rows, int columns);

  // libvterm 0.1 decodes a UTF-8 sequence split across two writes wrongly
  // (a replacement character, and the cells after it shift), so an
  // unfinished sequence at the end waits for the next bytes.
  void feed(std::string_view utf8);

  ScreenCell cell(int x, int y) const;
  std::string rowText(int y) const;  // UTF-8, trailing blanks kept
  std::string screenText() const;    // all rows, joined by newlines, trailing blanks cut
  // The cursor's position (1-based) into c.
  void cursorPosition(CursorState& c) const;
  // Whether text stands within a row (trailing blanks count) or across rows.
  bool hasText(std::string_view text) const;
  // The rows numbered and framed, for failure messages.
  std::string dumpRows() const;

 private:
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_, columns_;
  ColourReading colours_;
  std::string pending_;
};

// Whether every cell of rows top..bottom shows what the image holds by
// shows(x, y, cell); the first mismatch described in *why when given, with
// the cell as cellAt reads it and the screen as dump gives it.
bool matchesImage(const ScreenImage& image, int top, int bottom,
                  const std::function<bool(int, int, vorn::Cell)>& shows,
                  const std::function<ScreenCell(int, int)>& cellAt, const std::function<std::string()>& dump,
                  std::string* why);

}  // namespace vorn::e2e
