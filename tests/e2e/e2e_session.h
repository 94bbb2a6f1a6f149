// End-to-end runs of the real vornapp binary in a pseudo-terminal, read
// back through libvterm, a real terminal emulator: each cell's glyph and
// colours, the cursor, the alternate screen, what scrolled off the top.
//
//   E2eSession s({"view", "JOE.VAF"}, workdir);
//   ASSERT_TRUE(s.waitForText("Do you wear"));
//   s.send("y");
//   s.send(keys::kEnter);
//   ASSERT_TRUE(s.waitForText("Apply as"));
//   EXPECT_EQ(s.cell(2, 2).glyph, U' ');
//   EXPECT_TRUE(s.matches(pictures::main(), 4, 25));
//   s.send(keys::kEsc);
//   EXPECT_EQ(s.exitCode(), 0);
//
// Every wait pumps the terminal and gives up after a generous timeout, so
// a test never depends on how fast the machine is.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/child_session.h"
#include "page/screen_image.h"
#include "support/key_names.h"

namespace vorn::e2e {

// One cell as the emulator shows it. Colours are PC colour numbers (0-15)
// whether the terminal got them as ANSI indexes or as 24-bit VGA colours;
// -1 is the terminal's default colour, -2 a colour of neither kind.
struct ScreenCell {
  char32_t glyph = U' ';  // U' ' for an empty cell
  int fg = -1;
  int bg = -1;
  bool blink = false;
  bool bold = false;
  std::string utf8() const;
};

struct CursorState {
  int x = 1, y = 1;  // 1-based
  bool visible = true;
  int shape = 0;  // 0 unset, 1 block, 2 underline, 3 bar (libvterm's numbers)
  bool blink = false;
};

struct SessionOptions {
  std::string workdir;  // empty: the test's current directory
  int columns = 80;
  int rows = 25;
  bool trueColour = false;  // COLORTERM=truecolor for the program
  std::string term = "xterm-256color";
  // Replaces the program's standard input (default: the terminal itself).
  std::string stdinFile;
  // Text on the terminal before the program starts, as a shell prompt and
  // the command line would leave it (written straight into the emulator).
  std::string before;
  std::vector<std::pair<std::string, std::string>> env;  // extra variables
  std::string binary;  // empty: the vornapp binary of this build
};

class E2eSession : public ChildSession {
 public:
  explicit E2eSession(std::vector<std::string> args = {}, SessionOptions options = {});
  E2eSession(std::vector<std::string> args, const std::string& workdir);
  ~E2eSession();

  E2eSession(const E2eSession&) = delete;
  E2eSession& operator=(const E2eSession&) = delete;

  // Bytes into the terminal's input, as typed.
  void send(std::string_view bytes);

  // The waits (waitUntil, waitForExit, exitCode) pump the terminal.
  // The text within a row (trailing blanks count) or across rows of
  // screenText(); or on row y (1-based) only.
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);
  bool waitForTextAt(int y, std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);
  bool waitForAltScreen(bool on, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Sends the program a signal.
  void signalProgram(int sig);
  // Bytes straight into the emulator, as if something else (the shell)
  // wrote them to the terminal.
  void emulate(std::string_view bytes);

  // The terminal window changes size (the program gets SIGWINCH).
  void resize(int columns, int rows);

  // The screen as it stands (after a pump).
  ScreenCell cell(int x, int y);
  std::string rowText(int y);  // UTF-8, trailing blanks kept
  std::string screenText();     // all rows, joined by newlines, trailing blanks cut
  CursorState cursor();
  bool altScreen();
  int bells();
  // Lines that scrolled off the top of the normal screen, oldest first.
  std::vector<std::string> scrollback();
  // Every byte the program wrote to the terminal.
  const std::string& output() const { return output_; }

  // Whether cell (x, y) shows what the page cell shows: the CP437 glyph,
  // and the colours as the program draws them full-screen (explicit) or
  // inline (light grey on black and black backgrounds in default colours).
  bool shows(int x, int y, vorn::Cell expected, bool inlinePhase = false);
  // The same over rows top..bottom of an image; the first mismatch is
  // described in *why when given.
  bool matches(const ScreenImage& image, int top = 1, int bottom = 25, bool inlinePhase = false,
               std::string* why = nullptr);

  // Debug aid: the screen as text, for failure messages.
  std::string dump();

 private:
  struct Terminal;
  void start(const std::vector<std::string>& args);
  void readAvailable(int timeoutMs) override;

  SessionOptions opt_;
  std::unique_ptr<Terminal> term_;
  int master_ = -1;
  std::string output_;
};

// The PC colour number of an emulator colour (see ScreenCell).
int pcColourOfIndex(int ansiIndex);

}  // namespace vorn::e2e
