#include "e2e/e2e_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "e2e/child_process.h"
#include "e2e/vterm_screen.h"
#include "page/cp437.h"

#ifndef VORNAPP_BINARY
#error "VORNAPP_BINARY must name the program under test"
#endif

namespace vorn::e2e {

std::string ScreenCell::utf8() const { return cp437::utf8(glyph); }

int pcColourOfIndex(int ansiIndex) {
  static constexpr int kPcOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // its own inverse
  if (ansiIndex < 0 || ansiIndex > 15) return -2;
  return ansiIndex < 8 ? kPcOf[ansiIndex] : 8 + kPcOf[ansiIndex - 8];
}

struct E2eSession::Terminal {
  int master = -1;
  bool alt = false;
  CursorState cursor;
  int bells = 0;
  std::vector<std::string> scrollback;

  static int onProp(VTermProp prop, VTermValue* val, void* user) {
    auto* t = static_cast<Terminal*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: t->cursor.visible = val->boolean != 0; break;
      case VTERM_PROP_CURSORBLINK: t->cursor.blink = val->boolean != 0; break;
      case VTERM_PROP_CURSORSHAPE: t->cursor.shape = val->number; break;
      case VTERM_PROP_ALTSCREEN: t->alt = val->boolean != 0; break;
      default: break;
    }
    return 1;
  }
  static int onBell(void* user) {
    ++static_cast<Terminal*>(user)->bells;
    return 1;
  }
  static int onPushLine(int cols, const VTermScreenCell* cells, void* user) {
    std::string line;
    for (int i = 0; i < cols; ++i) line += cp437::utf8(cells[i].chars[0] != 0 ? cells[i].chars[0] : U' ');
    while (!line.empty() && line.back() == ' ') line.pop_back();
    static_cast<Terminal*>(user)->scrollback.push_back(line);
    return 1;
  }
  static void onOutput(const char* s, size_t len, void* user) {
    // The terminal's answers (a cursor position report) go back to the program.
    auto* t = static_cast<Terminal*>(user);
    while (len > 0 && t->master >= 0) {
      const ssize_t n = ::write(t->master, s, len);
      if (n > 0) {
        s += n;
        len -= static_cast<size_t>(n);
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        return;
      }
    }
  }

  Terminal(int rows, int cols)
      : screen(rows, cols, ColourReading::AnsiOrVga, [this](VTerm* vt, VTermScreen* s) {
          vterm_output_set_callback(vt, &Terminal::onOutput, this);
          static const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, &Terminal::onProp,
                                                         &Terminal::onBell, nullptr, &Terminal::onPushLine, nullptr};
          vterm_screen_set_callbacks(s, &callbacks, this);
          vterm_screen_enable_altscreen(s, 1);
        }) {}
  void feed(std::string_view bytes) { screen.feed(bytes); }
  VtermScreen screen;
};

// A terminal is read for 20 ms between two looks, and for 50 ms more after the end.
constexpr ChildSession::Pace kTerminalPace{20, false, 20, 50};

E2eSession::E2eSession(std::vector<std::string> args, SessionOptions options)
    : ChildSession(kTerminalPace), opt_(std::move(options)) {
  start(args);
}

E2eSession::E2eSession(std::vector<std::string> args, const std::string& workdir) : ChildSession(kTerminalPace) {
  opt_.workdir = workdir;
  start(args);
}

void E2eSession::start(const std::vector<std::string>& args) {
  term_ = std::make_unique<Terminal>(opt_.rows, opt_.columns);
  if (!opt_.before.empty()) {
    std::string b;
    for (char c : opt_.before) {
      if (c == '\n') b += '\r';
      b += c;
    }
    term_->feed(b);
  }
  const std::string binary = opt_.binary.empty() ? std::string(VORNAPP_BINARY) : opt_.binary;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(opt_.rows);
  ws.ws_col = static_cast<unsigned short>(opt_.columns);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    if (!opt_.workdir.empty() && chdir(opt_.workdir.c_str()) != 0) _exit(126);
    setenv("TERM", opt_.term.c_str(), 1);
    if (opt_.trueColour)
      setenv("COLORTERM", "truecolor", 1);
    else
      unsetenv("COLORTERM");
    unsetenv("ESCDELAY");
    for (const auto& [k, v] : opt_.env) setenv(k.c_str(), v.c_str(), 1);
    if (!opt_.stdinFile.empty()) {
      const int fd = open(opt_.stdinFile.c_str(), O_RDONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 0);
      close(fd);
    }
    execProgram(binary, args);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  term_->master = master_;
}

E2eSession::~E2eSession() {
  endChild();
  if (master_ >= 0) close(master_);
}

void E2eSession::send(std::string_view bytes) {
  pump();
  writeAll(master_, bytes, [this] { readAvailable(5); });  // the program is busy writing: make room
}

void E2eSession::readAvailable(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return;
    output_.append(buf, static_cast<std::size_t>(n));
    term_->feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

void E2eSession::signalProgram(int sig) {
  pump();
  if (!status_) kill(pid_, sig);
}

void E2eSession::emulate(std::string_view bytes) {
  pump();
  term_->feed(bytes);
}

void E2eSession::resize(int columns, int rows) {
  pump();
  opt_.columns = columns;
  opt_.rows = rows;
  term_->screen.resize(rows, columns);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &ws);
}

bool E2eSession::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return term_->screen.hasText(text); }, timeout);
}

bool E2eSession::waitForTextAt(int y, std::string_view text, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return rowText(y).find(text) != std::string::npos; }, timeout);
}

bool E2eSession::waitForAltScreen(bool on, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return term_->alt == on; }, timeout);
}

ScreenCell E2eSession::cell(int x, int y) { return term_->screen.cell(x, y); }

std::string E2eSession::rowText(int y) { return term_->screen.rowText(y); }

std::string E2eSession::screenText() { return term_->screen.screenText(); }

CursorState E2eSession::cursor() {
  CursorState c = term_->cursor;
  term_->screen.cursorPosition(c);
  return c;
}

bool E2eSession::altScreen() { return term_->alt; }

int E2eSession::bells() { return term_->bells; }

std::vector<std::string> E2eSession::scrollback() { return term_->scrollback; }

bool E2eSession::shows(int x, int y, vorn::Cell expected, bool inlinePhase) {
  const ScreenCell c = cell(x, y);
  const char32_t glyph = (expected.ch == 0 || expected.ch == 255) ? U' ' : cp437::toUnicode(expected.ch);
  int fg = expected.attr & 0x0F;
  int bg = (expected.attr >> 4) & 0x07;
  if (inlinePhase) {
    if ((expected.attr & 0x7F) == 7) fg = -1;
    if (bg == 0) bg = -1;
  }
  // A blank shows no foreground and a full block no background.
  const bool fgShown = glyph != U' ';
  const bool bgShown = expected.ch != 0xDB;
  return c.glyph == glyph && (!fgShown || c.fg == fg) && (!bgShown || c.bg == bg) &&
         c.blink == ((expected.attr & 0x80) != 0);
}

bool E2eSession::matches(const ScreenImage& image, int top, int bottom, bool inlinePhase, std::string* why) {
  return matchesImage(
      image, top, bottom, [&](int x, int y, vorn::Cell want) { return shows(x, y, want, inlinePhase); },
      [&](int x, int y) { return cell(x, y); }, [&] { return dump(); }, why);
}

std::string E2eSession::dump() {
  std::ostringstream o;
  const CursorState c = cursor();
  o << "screen (" << (term_->alt ? "alternate" : "normal") << ", cursor " << c.x << "," << c.y
    << (c.visible ? " visible" : " hidden") << "):\n";
  o << term_->screen.dumpRows();
  return o.str();
}

}  // namespace vorn::e2e
