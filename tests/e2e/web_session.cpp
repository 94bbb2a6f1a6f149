// The web door's test harness: the server started on port 0 (the port read
// back from its first line on standard output), the Chromium driver as a
// child speaking lines over two pipes, and the page's cells put in the
// terms of the terminal sessions' cells.
#include "e2e/web_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/child_process.h"

namespace vorn::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Hex keeps control bytes, blanks and line ends from breaking the driver's one-line commands:
// "y\r" becomes "790d". The loop variable is unsigned so that bytes from 0x80 up do not give a
// negative index.
std::string hexOf(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A file that cannot be opened reads as an empty string, which parentOf relies on for processes
// that have just ended.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives -1 for a process that is gone and also for a zombie, so calls() does not count a child
// that has ended but is not yet reaped.
pid_t parentOf(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream in(stat.substr(close + 2));
  char state = 0;
  pid_t ppid = -1;
  in >> state >> ppid;
  return state == 'Z' ? -1 : ppid;
}

// Encodes in one to three bytes. The full block U+2588 takes the last branch: 0xE0 | 2, 0x80 |
// 0x16 and 0x80 | 0x08 give E2 96 88.
std::string utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

// Standard output goes to a pipe, read here only for the first line. Standard error goes to a
// file, so it can grow without anyone draining it and errors() can read it at any time.
WebServer::WebServer(const std::string& dir, std::vector<std::string> args) {
  char errTemplate[] = "/tmp/vornapp-web-err-XXXXXX";
  const int errFd = ::mkstemp(errTemplate);
  errFile_ = errTemplate;
  int out[2];
  if (::pipe(out) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::dup2(errFd, 2);
    ::close(out[0]);
    // Port 0 lets the kernel pick a free port, so servers of tests running side by side do not
    // collide. The extra arguments follow the fixed ones.
    std::vector<std::string> all = {"--web", "127.0.0.1:0", "--dir", dir};
    all.insert(all.end(), args.begin(), args.end());
    execProgram(VORNAPP_BINARY, all);
  }
  ::close(errFd);
  ::close(out[1]);
  // The first line says where it listens: "... at http://127.0.0.1:PORT/ ...".
  std::string line;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (line.find('\n') == std::string::npos && Clock::now() < until) {
    // Waiting in slices of 100 ms lets the loop look at its deadline even when the server writes
    // nothing.
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    // End of file means the server ended or closed its output before the line was complete; port_
    // then stays 0 unless the address had already arrived.
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  const std::size_t at = line.find("127.0.0.1:");
  if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 10);
}

WebServer::~WebServer() {
  // Once reaped, the pid may belong to another process, so it must not be signalled again. The 6 s
  // wait is longer than the server's own grace of 4 s, which leaves it time to end its calls
  // before it is killed.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGTERM);
    if (waitExit(std::chrono::seconds(6)) < 0) killAndReap(pid_);
  }
  ::unlink(errFile_.c_str());
}

std::string WebServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string WebServer::errors() const { return readFile(errFile_); }

void WebServer::signal(int sig) { ::kill(pid_, sig); }

int WebServer::waitExit(std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    int status = 0;
    // WNOHANG keeps each look from blocking. The status can be collected only once, so reaped_ is
    // set here, and a later call finds no child and returns -1 after its timeout.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return exitCodeOf(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::vector<pid_t> WebServer::calls() const {
  std::vector<pid_t> all;
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return all;
  std::vector<std::pair<pid_t, pid_t>> table;
  while (dirent* e = ::readdir(d)) {
    // Names in /proc that are not numbers turn into 0 and are skipped.
    const pid_t pid = std::atoi(e->d_name);
    if (pid > 0) table.emplace_back(pid, parentOf(pid));
  }
  ::closedir(d);
  // A walk down the process tree over one snapshot of pid and parent. The list grows while it is
  // walked: from server 100, call 101 is found and appended, and its door 102 is found when the
  // walk reaches 101. The loop goes by index because push_back may move the elements.
  std::vector<pid_t> parents = {pid_};
  for (std::size_t i = 0; i < parents.size(); ++i)
    for (const auto& [pid, ppid] : table)
      if (ppid == parents[i]) {
        parents.push_back(pid);
        all.push_back(pid);
      }
  return all;
}

// On an early return pid_ stays -1 and missing_ holds the reason; command() then answers with an
// error line and the destructor does nothing.
Browser::Browser() {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) {
    missing_ = "chromium is not installed (Debian: apt-get install chromium)";
    return;
  }
  const std::string dir = std::string(VORNAPP_SOURCE_DIR) + "/tests/web";
  if (::access((dir + "/node_modules/playwright-core").c_str(), F_OK) != 0) {
    missing_ = "playwright-core is not installed (npm ci in tests/web)";
    return;
  }
  ::signal(SIGPIPE, SIG_IGN);  // a driver gone is an answer of its own
  int in[2], out[2];
  // Without O_CLOEXEC the driver would inherit the write end of its own input and never see it end
  // when this side closes. The copies dup2 makes on 0 and 1 do not carry the flag, so those stay
  // open across exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    missing_ = "no pipes";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    // The driver is started by its bare name, so the child has to be in its directory first. _exit
    // leaves without running the parent's exit handlers in the child.
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    execProgram("/usr/bin/env", {"node", "driver.mjs"});
  }
  ::close(in[0]);
  ::close(out[1]);
  toDriver_ = in[1];
  fromDriver_ = out[0];
}

Browser::~Browser() {
  if (pid_ <= 0) return;
  const std::string quit = "quit\n";
  // The result is looked at and dropped: a driver that is already gone needs no quitting, and
  // closing the pipe below tells a live one the same by end of file.
  if (::write(toDriver_, quit.data(), quit.size()) < 0) {
  }
  ::close(toDriver_);
  const auto until = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (Clock::now() < until && ::waitpid(pid_, &status, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // If the loop already reaped the driver, this call returns -1 and not 0, so only a driver still
  // running after 10 s is killed.
  if (::waitpid(pid_, &status, WNOHANG) == 0) killAndReap(pid_);
  ::close(fromDriver_);
}

// Sends one line and collects the answer up to a line "end", which is not part of the result. An
// "error" line ends the answer at once and replaces what was collected. Commands go strictly one
// after another, since answers carry no mark of which command they belong to.
std::vector<std::string> Browser::command(const std::string& line) {
  std::vector<std::string> result;
  if (pid_ <= 0) return {"error no driver"};
  const std::string out = line + "\n";
  // With SIGPIPE ignored, writing to a driver that has ended returns -1 here and does not kill the
  // test program.
  if (::write(toDriver_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return {"error driver gone"};
  const auto until = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::size_t nl;
    // One read may bring several lines or part of one. Whole lines are taken off the front and an
    // unfinished rest waits in pending_ for the next read.
    while ((nl = pending_.find('\n')) != std::string::npos) {
      std::string l = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (l == "end") return result;
      if (l.rfind("error ", 0) == 0) return {l};
      result.push_back(l);
    }
    if (Clock::now() > until) return {"error the driver did not answer " + line};
    pollfd p{fromDriver_, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(fromDriver_, buf, sizeof buf);
    if (n <= 0) return {"error driver gone"};
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

std::unique_ptr<BrowserWindow> Browser::open(const std::string& url, int width, int height) {
  // The counter goes up even when opening fails, so a window name is not used twice. The window
  // keeps a reference to this Browser, which therefore has to outlive it.
  const std::string id = "w" + std::to_string(++windows_);
  const auto r = command("open " + id + " " + url + " " + std::to_string(width) + " " + std::to_string(height));
  // A window that opened answers with no lines before "end", so a line of any kind, such as an
  // error, means failure.
  if (!r.empty()) return nullptr;
  return std::make_unique<BrowserWindow>(*this, id);
}

void BrowserWindow::send(std::string_view bytes) { browser_.command("keys " + id_ + " " + hexOf(bytes)); }

void BrowserWindow::press(const std::string& key) { browser_.command("press " + id_ + " " + key); }

std::vector<std::string> BrowserWindow::rows() { return browser_.command("text " + id_); }

std::vector<std::vector<PageCell>> BrowserWindow::cells() {
  std::vector<std::vector<PageCell>> out;
  for (const std::string& row : browser_.command("cells " + id_)) {
    std::vector<PageCell> cells;
    std::istringstream in(row);
    // Each cell is "glyph,foreground,background" with the glyph as a decimal code point and "d"
    // for a default colour: "65,d,d" is an "A" in 7 on 0.
    for (std::string cell; in >> cell;) {
      PageCell c;
      const std::size_t a = cell.find(','), b = cell.rfind(',');
      // An entry with fewer than two commas is left out, which makes the row shorter;
      // firstDifference then reports the row's length.
      if (a == std::string::npos || a == b) continue;
      c.glyph = static_cast<char32_t>(std::stoul(cell.substr(0, a)));
      const std::string fg = cell.substr(a + 1, b - a - 1), bg = cell.substr(b + 1);
      c.fg = fg == "d" ? 7 : pcColourOfIndex(std::stoi(fg));
      c.bg = bg == "d" ? 0 : pcColourOfIndex(std::stoi(bg));
      cells.push_back(c);
    }
    out.push_back(std::move(cells));
  }
  return out;
}

std::string BrowserWindow::status() {
  const auto r = browser_.command("status " + id_);
  return r.empty() ? std::string() : r[0];
}

std::string BrowserWindow::eval(const std::string& expression) {
  const auto r = browser_.command("eval " + id_ + " " + expression);
  return r.empty() ? std::string() : r[0];
}

bool BrowserWindow::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  // The page is looked at before the clock, so even a zero timeout gives one look. Rows are
  // searched one by one, so text that wraps onto the next row is not found.
  do {
    for (const std::string& row : rows())
      if (row.find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < until);
  return false;
}

bool BrowserWindow::waitForStatus(std::string_view text, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  do {
    if (status().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < until);
  return false;
}

bool BrowserWindow::waitForStill(std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  std::vector<std::string> before = rows();
  do {
    // The pause has to be longer than the gaps between updates, or a page still being drawn would
    // pass as still. After a change the newer rows become the ones to compare with.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::vector<std::string> now = rows();
    if (now == before) return true;
    before = std::move(now);
  } while (Clock::now() < until);
  return false;
}

void BrowserWindow::screenshot(const std::string& path) { browser_.command("shot " + id_ + " " + path); }

void BrowserWindow::close() { browser_.command("close " + id_); }

std::vector<std::vector<PageCell>> terminalCells(E2eSession& s) {
  // Output already waiting is taken in first, so the cells are those of the current screen.
  s.pump();
  std::vector<std::vector<PageCell>> out;
  for (int y = 1; y <= 25; ++y) {
    std::vector<PageCell> row;
    for (int x = 1; x <= 80; ++x) {
      const ScreenCell c = s.cell(x, y);
      // A negative colour stands for the terminal's default and becomes 7 or 0, the same values
      // cells() gives for "d".
      row.push_back(PageCell{c.glyph, c.fg < 0 ? 7 : c.fg, c.bg < 0 ? 0 : c.bg});
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::string firstDifference(const std::vector<std::vector<PageCell>>& page,
                            const std::vector<std::vector<PageCell>>& terminal, int top, int bottom) {
  if (page.size() < 25 || terminal.size() < 25) return "the page has " + std::to_string(page.size()) + " rows";
  for (int y = top; y <= bottom; ++y) {
    const auto& p = page[y - 1];
    const auto& t = terminal[y - 1];
    // The length is checked before the cells are indexed, so a short row is reported and not read
    // past its end.
    if (p.size() != 80) return "row " + std::to_string(y) + " of the page has " + std::to_string(p.size()) + " cells";
    for (int x = 1; x <= 80; ++x) {
      const PageCell a = p[x - 1], b = t[x - 1];
      // A blank shows its background only, a full block its foreground only.
      const bool same = a.glyph == b.glyph && (a.glyph == U'\u2588' || a.bg == b.bg) && (a.glyph == U' ' || a.fg == b.fg);
      // So a blank in 7/1 equals a blank in 3/1, and a full block in 4/0 equals one in 4/7, while
      // an "A" has to agree in both colours.
      if (!same)
        return "cell " + std::to_string(x) + "," + std::to_string(y) + ": page '" + utf8Of(a.glyph) + "' " +
               std::to_string(a.fg) + "/" + std::to_string(a.bg) + ", terminal '" + utf8Of(b.glyph) + "' " +
               std::to_string(b.fg) + "/" + std::to_string(b.bg);
    }
  }
  return {};
}

}  // namespace vorn::e2e
