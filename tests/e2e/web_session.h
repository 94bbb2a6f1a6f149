// The web door under test: the real `vornapp --web` on a free loopback
// port (WebServer), and Chromium windows on its page driven through
// tests/web/driver.mjs (Browser, BrowserWindow). A window reads the
// terminal's rows from the page itself (its DOM rows and their colour
// classes), waits for text as E2eSession does, and types bytes as keys, so
// the form steps shared with the terminal sessions drive it too.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_session.h"

namespace vorn::e2e {

// `vornapp --web 127.0.0.1:0 --dir dir args...`, its port read from its
// first line.
class WebServer {
 public:
  explicit WebServer(const std::string& dir, std::vector<std::string> args = {});
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string url(std::string_view path = "/") const;
  // What it wrote on standard error so far (the calls' record).
  std::string errors() const;
  void signal(int sig);
  // The exit code once ended within timeout; -1 otherwise.
  int waitExit(std::chrono::milliseconds timeout);
  // The server's descendants (the calls and their doors) now.
  std::vector<pid_t> calls() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string errFile_;
  bool reaped_ = false;
};

// One cell as the page shows it, in PC colour numbers as ScreenCell has
// them (the page's default colours as light grey on black).
struct PageCell {
  char32_t glyph = U' ';
  int fg = 7;
  int bg = 0;
};

class Browser;

class BrowserWindow {
 public:
  BrowserWindow(Browser& browser, std::string id) : browser_(browser), id_(std::move(id)) {}
  // Bytes typed as the keys that send them.
  void send(std::string_view bytes);
  // One key by the browser's name for it ("F5", "Control+r").
  void press(const std::string& key);
  std::vector<std::string> rows();
  std::vector<std::vector<PageCell>> cells();
  std::string status();
  std::string eval(const std::string& expression);
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);
  bool waitForStatus(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits until two looks a little apart show the same rows.
  bool waitForStill(std::chrono::milliseconds timeout = kDefaultTimeout);
  void screenshot(const std::string& path);
  void close();

 private:
  Browser& browser_;
  std::string id_;
};

// The driver with its Chromium; skipped() when either is not there.
class Browser {
 public:
  Browser();
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Why there is no browser to drive (empty: there is one).
  const std::string& missing() const { return missing_; }
  std::unique_ptr<BrowserWindow> open(const std::string& url, int width = 1280, int height = 800);
  // One command; its result lines (an "error" line fails the test's look).
  std::vector<std::string> command(const std::string& line);

 private:
  pid_t pid_ = -1;
  int toDriver_ = -1;
  int fromDriver_ = -1;
  std::string pending_;
  std::string missing_;
  int windows_ = 0;
};

// The cells of a terminal session in the page's terms (default colours as
// light grey on black), for comparing the two cell for cell.
std::vector<std::vector<PageCell>> terminalCells(E2eSession& s);

// The first cell where the two differ, described; empty when they agree
// over rows top..bottom (1-based).
std::string firstDifference(const std::vector<std::vector<PageCell>>& page,
                            const std::vector<std::vector<PageCell>>& terminal, int top = 1, int bottom = 25);

}  // namespace vorn::e2e
