// The web door's server from outside, over raw loopback sockets, the way a
// hostile or broken client would meet it: paths that try to leave the
// page's files, a foreign Origin, huge and trickled headers, a huge
// WebSocket message, a caller who never reads, more callers than lines,
// SIGTERM with calls up, and the server idle. Memory and CPU are read from
// /proc. The WebSocket client here is the least a test needs: the
// handshake, masked frames out, frames in.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/vterm_screen.h"
#include "e2e/web_session.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct TempDir {
  TempDir() {
    char t[] = "/tmp/vornapp-webs-XXXXXX";
    path = ::mkdtemp(t);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;
};

// A field of /proc/PID/status in kB (-1 when the process is gone).
long statusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

// CPU ticks (user + system) and voluntary context switches of a process.
std::pair<long, long> cpuAndWakeUps(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream in(all.substr(all.rfind(')') + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> f; ++i) {
    if (i == 14) utime = std::atol(f.c_str());
    if (i == 15) stime = std::atol(f.c_str());
  }
  return {utime + stime, statusKb(pid, "voluntary_ctxt_switches")};
}

// The process has ended (a zombie left to an init that does not reap
// counts as ended).
bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t close = all.rfind(')');
  return close == std::string::npos || all.substr(close + 2, 1) == "Z";
}

// A raw client connection to the server.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  // False once the server has closed (or reset) the connection.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Reads what comes within timeout; stops at the close. closed() says
  // whether the server closed.
  std::string read(std::chrono::milliseconds timeout, std::size_t enough = SIZE_MAX) {
    std::string out;
    const auto until = Clock::now() + timeout;
    while (!closed_ && out.size() < enough && Clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[65536];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

std::string upgrade(const std::string& origin, int port) {
  return "GET /door HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: " +
         origin + "\r\n\r\n";
}

// A client frame: masked (with a zero mask, which the protocol allows).
std::string frame(int opcode, std::string_view payload, std::size_t declared = SIZE_MAX) {
  const std::size_t n = declared == SIZE_MAX ? payload.size() : declared;
  std::string f;
  f += static_cast<char>(0x80 | opcode);
  if (n < 126) {
    f += static_cast<char>(0x80 | n);
  } else if (n < 65536) {
    f += static_cast<char>(0x80 | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 255);
  } else {
    f += static_cast<char>(0x80 | 127);
    for (int i = 7; i >= 0; --i) f += static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 255);
  }
  f += std::string(4, '\0');
  f += payload;
  return f;
}

// The payloads of the server's frames in bytes (after the handshake), and
// whether a close frame came.
struct Frames {
  std::string data;
  bool close = false;
  int closeCode = 0;
};
Frames parseFrames(std::string_view s) {
  Frames out;
  std::size_t i = 0;
  while (i + 2 <= s.size()) {
    const int op = s[i] & 0x0F;
    std::size_t n = static_cast<unsigned char>(s[i + 1]) & 0x7F;
    std::size_t h = 2;
    if (n == 126) {
      if (i + 4 > s.size()) break;
      n = (static_cast<unsigned char>(s[i + 2]) << 8) | static_cast<unsigned char>(s[i + 3]);
      h = 4;
    } else if (n == 127) {
      if (i + 10 > s.size()) break;
      n = 0;
      for (int k = 0; k < 8; ++k) n = (n << 8) | static_cast<unsigned char>(s[i + 2 + k]);
      h = 10;
    }
    if (i + h + n > s.size()) break;
    const std::string_view payload = s.substr(i + h, n);
    if (op == 1 || op == 2 || op == 0) out.data += payload;
    if (op == 8) {
      out.close = true;
      if (n >= 2) out.closeCode = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
    }
    i += h + n;
  }
  return out;
}

// A WebSocket caller: handshake done, the door's bytes shown on a libvterm
// screen; answers the door's cursor requests as a terminal does, so that
// its pacing goes on.
class Caller {
 public:
  Caller(int port, std::string origin = {}) : c_(port), screen_(25, 80, ColourReading::AnsiOnly) {
    if (origin.empty()) origin = "http://127.0.0.1:" + std::to_string(port);
    c_.send(upgrade(origin, port));
    std::string got = c_.read(5s, 1);
    while (got.find("\r\n\r\n") == std::string::npos && !c_.closed()) got += c_.read(100ms);
    const std::size_t end = got.find("\r\n\r\n");
    head_ = got.substr(0, end);
    if (end != std::string::npos) raw_ = got.substr(end + 4);
  }
  const std::string& head() const { return head_; }
  bool upgraded() const { return head_.rfind("HTTP/1.1 101", 0) == 0; }
  bool key(std::string_view bytes) { return c_.send(frame(2, bytes)); }
  // Reads for timeout (answering cursor requests); the frames so far.
  Frames pump(std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    Frames f;
    do {
      raw_ += c_.read(20ms);
      f = parseFrames(raw_);
      for (std::size_t at; (at = f.data.find("\x1b[6n", shown_)) != std::string::npos; shown_ = at + 4) {
        screen_.feed(f.data.substr(shown_, at + 4 - shown_));
        CursorState cur;
        screen_.cursorPosition(cur);
        key("\x1b[" + std::to_string(cur.y) + ";" + std::to_string(cur.x) + "R");
      }
      screen_.feed(f.data.substr(shown_));
      shown_ = f.data.size();
      if (f.close && !closeAnswered_) closeAnswered_ = c_.send(frame(8, std::string("\x03\xe8", 2)));
    } while (Clock::now() < until && !c_.closed());
    return f;
  }
  bool waitFor(std::string_view text, std::chrono::milliseconds timeout = 20s) {
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
      pump(50ms);
      if (screen_.hasText(text)) return true;
      if (c_.closed()) return false;
    }
    return false;
  }
  std::string dump() const { return screen_.dumpRows(); }
  Client& client() { return c_; }

 private:
  Client c_;
  VtermScreen screen_;
  std::string head_;
  std::string raw_;
  std::size_t shown_ = 0;  // bytes of the frames' data fed to the screen
  bool closeAnswered_ = false;
};

std::string get(int port, const std::string& target) {
  Client c(port);
  c.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  return c.read(5s);
}

TEST(WebServerE2e, OnlyThePagesOwnFilesAreServed) {
  TempDir dir;
  WebServer server(dir.path);
  ASSERT_GT(server.port(), 0);
  const std::string page = get(server.port(), "/");
  EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page.substr(0, 200);
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(page.find("<p id=\"status\" role=\"status\" aria-live=\"polite\">Connecting...</p>"), std::string::npos);
  for (const char* asset : {"/xterm.js", "/xterm.css", "/vornapp.js", "/vornapp.css", "/xterm-LICENSE.txt"}) {
    SCOPED_TRACE(asset);
    EXPECT_EQ(get(server.port(), asset).rfind("HTTP/1.1 200", 0), 0u);
  }
  for (const char* target : {"/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/nothing", "//xterm.js",
                             "/xterm.js/", "/./xterm.js", "/%78term.js", "/web/page/index.html", "/..%2f..%2fetc%2fpasswd",
                             "/etc/passwd", "/index.html"}) {
    SCOPED_TRACE(target);
    const std::string r = get(server.port(), target);
    EXPECT_EQ(r.rfind("HTTP/1.1 404", 0), 0u) << r.substr(0, 100);
    EXPECT_EQ(r.find("root:"), std::string::npos);
    EXPECT_EQ(r.find("<html"), std::string::npos);
  }
  EXPECT_EQ(get(server.port(), "/door").rfind("HTTP/1.1 426", 0), 0u) << "the call's path wants a WebSocket";
}

TEST(WebServerE2e, AForeignOriginGets403AndNoDoorStarts) {
  TempDir dir;
  WebServer server(dir.path, {"--origin", "https://vorn.example"});
  for (const char* origin : {"http://elsewhere.example", "null", "http://127.0.0.1:1", "https://vorn.example.evil"}) {
    SCOPED_TRACE(origin);
    Caller c(server.port(), origin);
    EXPECT_EQ(c.head().rfind("HTTP/1.1 403", 0), 0u) << c.head();
    EXPECT_TRUE(server.calls().empty());
  }
  {
    Caller none(server.port(), " ");
    EXPECT_EQ(none.head().rfind("HTTP/1.1 403", 0), 0u) << none.head();
  }
  Caller own(server.port());
  EXPECT_TRUE(own.upgraded()) << own.head();
  EXPECT_TRUE(own.waitFor("Do you wear sportshoes"));
  Caller listed(server.port(), "https://vorn.example");
  EXPECT_TRUE(listed.upgraded()) << listed.head();
}

TEST(WebServerE2e, HugeAndTrickledHeadersAreCutOff) {
  TempDir dir;
  WebServer server(dir.path);
  {
    Client c(server.port());
    const bool sent = c.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(100 * 1024, 'a') + "\r\n\r\n");
    const std::string r = c.read(5s);
    EXPECT_TRUE(!sent || r.rfind("HTTP/1.1 431", 0) == 0 || r.empty()) << r.substr(0, 100);
    EXPECT_EQ(r.find("<html"), std::string::npos);
    EXPECT_TRUE(c.closed());
  }
  {
    Client c(server.port());
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(40, 'b') + "\r\n\r\n";
    const auto start = Clock::now();
    for (char ch : request) {
      if (!c.send(std::string(1, ch))) break;
      c.read(1s);
      if (c.closed()) break;
    }
    const auto took = Clock::now() - start;
    EXPECT_TRUE(c.closed()) << "still open after the whole request trickled in";
    EXPECT_LT(took, 15s);
    EXPECT_GE(took, 9s) << "cut off before the 10 s it may take";
  }
}

TEST(WebServerE2e, AHugeWebSocketMessageClosesTheCallAndMemoryStaysLow) {
  TempDir dir;
  WebServer server(dir.path);
  Caller c(server.port());
  ASSERT_TRUE(c.upgraded());
  ASSERT_TRUE(c.waitFor("Do you wear"));
  const std::string body(16 * 1024 * 1024, 'y');
  const bool whole = c.client().send(frame(2, body));
  const Frames f = c.pump(5s);
  EXPECT_TRUE(c.client().closed() || f.close) << "the connection is closed";
  EXPECT_FALSE(whole && !f.close && !c.client().closed());
  if (f.close) {
    EXPECT_EQ(f.closeCode, 1009) << "message too big";
  }
  EXPECT_LT(statusKb(server.pid(), "VmHWM"), 64 * 1024) << "the server's peak memory";
  const auto until = Clock::now() + 5s;
  while (!server.calls().empty() && Clock::now() < until) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(server.calls().empty()) << "the call ended";
}

TEST(WebServerE2e, ACallerWhoNeverReadsIsHeldAndItsMemoryBounded) {
  TempDir dir;
  WebServer server(dir.path);
  Caller c(server.port());
  ASSERT_TRUE(c.waitFor("Do you wear"));
  c.key("y\r");
  // From here on nothing is read: the door's pages pile up in the link.
  long peak = 0;
  const auto until = Clock::now() + 60s;
  while (Clock::now() < until) {
    long sum = 0;
    for (pid_t p : server.calls()) sum += std::max(0L, statusKb(p, "VmRSS"));
    peak = std::max(peak, sum);
    if (server.calls().empty()) break;
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_LT(peak, 48 * 1024) << "the call and its door together, kB";
  EXPECT_LT(statusKb(server.pid(), "VmHWM"), 64 * 1024);
  EXPECT_TRUE(server.calls().empty()) << "a caller who takes nothing for a minute is ended";
}

TEST(WebServerE2e, PastTheLastLineTheCallerHearsTheLinesAreBusy) {
  TempDir dir;
  WebServer server(dir.path, {"--callers", "2"});
  Caller a(server.port()), b(server.port());
  ASSERT_TRUE(a.waitFor("Do you wear"));
  ASSERT_TRUE(b.waitFor("Do you wear"));
  Caller third(server.port());
  ASSERT_TRUE(third.upgraded()) << third.head();
  const Frames f = third.pump(3s);
  EXPECT_EQ(f.data, "All lines are busy. Try again later.\r\n");
  EXPECT_TRUE(f.close);
  EXPECT_EQ(f.closeCode, 1013) << "try again later";
  EXPECT_EQ(server.calls().size(), 4u) << "two calls, each with its door";
  // The two calls go on.
  a.key("y\r");
  b.key("y\r");
  EXPECT_TRUE(a.waitFor("Apply as..."));
  EXPECT_TRUE(b.waitFor("Apply as..."));
}

TEST(WebServerE2e, SigtermEndsTheServerAndEveryCallGivingTheTerminalsBack) {
  TempDir dir;
  WebServer server(dir.path);
  Caller a(server.port()), b(server.port());
  ASSERT_TRUE(a.waitFor("Do you wear"));
  ASSERT_TRUE(b.waitFor("Do you wear"));
  a.key("y\r");
  ASSERT_TRUE(a.waitFor("Apply as..."));
  const std::size_t before = a.pump(100ms).data.size();
  const auto calls = server.calls();
  ASSERT_EQ(calls.size(), 4u);
  server.signal(SIGTERM);
  const auto start = Clock::now();
  int code = -1;
  // The callers go on reading (and answering) meanwhile, as pages do.
  while (code < 0 && Clock::now() - start < 5s) {
    a.pump(10ms);
    b.pump(10ms);
    code = server.waitExit(1ms);
  }
  EXPECT_EQ(code, 0);
  EXPECT_LT(Clock::now() - start, 3s) << "well before the grace of 4 s runs out";
  for (pid_t p : calls) EXPECT_TRUE(gone(p)) << "call process " << p << " is gone";
  for (Caller* c : {&a, &b}) {
    const Frames f = c->pump(500ms);
    EXPECT_TRUE(f.close) << "the page hears the call end";
    // The caller's terminal is given back: default colours, the cursor shown.
    EXPECT_NE(f.data.find("\x1b[?25h", c == &a ? before : 0), std::string::npos);
  }
}

TEST(WebServerE2e, AnIdleServerNeverWakesUp) {
  TempDir dir;
  WebServer server(dir.path);
  EXPECT_EQ(get(server.port(), "/").rfind("HTTP/1.1 200", 0), 0u);
  std::this_thread::sleep_for(500ms);
  const auto before = cpuAndWakeUps(server.pid());
  std::this_thread::sleep_for(10s);
  const auto after = cpuAndWakeUps(server.pid());
  EXPECT_EQ(after.first, before.first) << "CPU ticks over 10 s";
  EXPECT_EQ(after.second, before.second) << "wake-ups over 10 s";
}

}  // namespace
}  // namespace vorn::e2e
