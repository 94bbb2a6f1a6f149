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
#include <memory>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/web_session.h"
#include "e2e/web_wire.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// mkdtemp rewrites the X's in place, so the template is a writable array, and the name is copied
// into path before that array goes out of scope. The tests declare a TempDir ahead of their
// WebServer, so the server is destroyed first and the directory outlives it.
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
  // A line reads like "VmHWM:", a tab, then "1234 kB". Matching the colon too keeps a field from
  // matching a longer name, and atol skips the blanks and stops before the unit, giving 1234.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

// CPU ticks (user + system) and voluntary context switches of a process.
std::pair<long, long> cpuAndWakeUps(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  // The command name stands in parentheses and may itself hold blanks or parentheses, so counting
  // starts after the last ")". The first word read is then field 3, the state.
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
  // A process already reaped has no stat file, so the text is empty, no ")" is found and it counts
  // as ended. Otherwise the one character after ") " is the state.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t close = all.rfind(')');
  return close == std::string::npos || all.substr(close + 2, 1) == "Z";
}

// The target goes into the request line exactly as given. An HTTP library might resolve "/../" or
// escapes before sending, and the server would then never see the paths under test.
std::string get(int port, const std::string& target) {
  Client c(port);
  c.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  return c.read(5s);
}

TEST(WebServerE2e, OnlyThePagesOwnFilesAreServed) {
  TempDir dir;
  WebServer server(dir.path);
  // The port stays 0 when no address could be read from the server's first line, so nothing after
  // this would mean anything.
  ASSERT_GT(server.port(), 0);
  const std::string page = get(server.port(), "/");
  EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page.substr(0, 200);
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(page.find("<p id=\"status\" role=\"status\" aria-live=\"polite\">Connecting...</p>"), std::string::npos);
  for (const char* asset : {"/xterm.js", "/xterm.css", "/vornapp.js", "/vornapp.css", "/xterm-LICENSE.txt"}) {
    SCOPED_TRACE(asset);
    EXPECT_EQ(get(server.port(), asset).rfind("HTTP/1.1 200", 0), 0u);
  }
  // The list mixes ways out of the directory with other spellings of names that are served: %78 is
  // "x", so "/%78term.js" would be "/xterm.js" once decoded, and it too has to be a 404.
  for (const char* target : {"/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/nothing", "//xterm.js",
                             "/xterm.js/", "/./xterm.js", "/%78term.js", "/web/page/index.html", "/..%2f..%2fetc%2fpasswd",
                             "/etc/passwd", "/index.html"}) {
    SCOPED_TRACE(target);
    const std::string r = get(server.port(), target);
    // rfind with position 0 can match only at the start, so this is a "begins with" test on the
    // status line.
    EXPECT_EQ(r.rfind("HTTP/1.1 404", 0), 0u) << r.substr(0, 100);
    EXPECT_EQ(r.find("root:"), std::string::npos);
    EXPECT_EQ(r.find("<html"), std::string::npos);
  }
  EXPECT_EQ(get(server.port(), "/door").rfind("HTTP/1.1 426", 0), 0u) << "the call's path wants a WebSocket";
}

TEST(WebServerE2e, AForeignOriginGets403AndNoDoorStarts) {
  TempDir dir;
  WebServer server(dir.path, {"--origin", "https://vorn.example"});
  // The last two are near misses: the right host with the wrong port, and a name that begins with
  // the allowed origin, which a comparison by prefix would let through.
  for (const char* origin : {"http://elsewhere.example", "null", "http://127.0.0.1:1", "https://vorn.example.evil"}) {
    SCOPED_TRACE(origin);
    Caller c(server.port(), origin);
    EXPECT_EQ(c.head().rfind("HTTP/1.1 403", 0), 0u) << c.head();
    // Checked while the refused caller still exists, so an empty list means the refusal cost no
    // process, not that one had already ended.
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
    // Three outcomes pass. The server may close before it has taken all 100 KiB, so the send
    // fails; it may answer 431; or the reset may overtake that answer, leaving nothing to read.
    EXPECT_TRUE(!sent || r.rfind("HTTP/1.1 431", 0) == 0 || r.empty()) << r.substr(0, 100);
    EXPECT_EQ(r.find("<html"), std::string::npos);
    EXPECT_TRUE(c.closed());
  }
  {
    Client c(server.port());
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(40, 'b') + "\r\n\r\n";
    const auto start = Clock::now();
    // The request is 85 bytes. Sent one at a time with a wait of up to a second after each, it
    // would need well over a minute, so a limit on the whole header has to cut it off, and a limit
    // on the silence between bytes would not.
    for (char ch : request) {
      if (!c.send(std::string(1, ch))) break;
      c.read(1s);
      if (c.closed()) break;
    }
    const auto took = Clock::now() - start;
    EXPECT_TRUE(c.closed()) << "still open after the whole request trickled in";
    EXPECT_LT(took, 15s);
    // The lower bound leaves a second of slack under the 10 s limit, so that a server which drops
    // slow but honest callers too early fails as well.
    EXPECT_GE(took, 9s) << "cut off before the 10 s it may take";
  }
}

TEST(WebServerE2e, ManyUnfinishedRequestsAreBoundedAndCutOff) {
  TempDir dir;
  WebServer server(dir.path);
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 700; ++i) {
    idle.push_back(std::make_unique<Client>(server.port()));
    // The header never gets its closing blank line, so the server can neither answer nor finish
    // with the connection.
    idle.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Half: ");
  }
  std::this_thread::sleep_for(500ms);
  // VmHWM is the highest resident size so far, so one reading after the rush still shows a peak
  // that has passed. 64 * 1024 kB is 64 MiB.
  EXPECT_LT(statusKb(server.pid(), "VmHWM"), 64 * 1024) << "the server's peak memory";
  // Past the bound the rest were closed at once; all are cut within the
  // header timeout, and then the page is served again.
  std::size_t closedAtOnce = 0;
  // The clients stay in the vector to the end of the test, so connections that go away were closed
  // by the server and not from this side.
  for (auto& c : idle) {
    c->read(1ms);
    closedAtOnce += c->closed();
  }
  EXPECT_GE(closedAtOnce, 100u);
  // A page request may be turned away while the unfinished ones hold their places, so it is
  // repeated until one is answered or 15 s have passed.
  const auto until = Clock::now() + 15s;
  while (Clock::now() < until && get(server.port(), "/").rfind("HTTP/1.1 200", 0) != 0) std::this_thread::sleep_for(200ms);
  EXPECT_EQ(get(server.port(), "/").rfind("HTTP/1.1 200", 0), 0u);
}

TEST(WebServerE2e, AHugeWebSocketMessageClosesTheCallAndMemoryStaysLow) {
  TempDir dir;
  WebServer server(dir.path);
  Caller c(server.port());
  ASSERT_TRUE(c.upgraded());
  ASSERT_TRUE(c.waitFor("Do you wear"));
  const std::string body(16 * 1024 * 1024, 'y');
  // The send may stop short because the server hangs up midway, so a false result is not a failure
  // in itself.
  const bool whole = c.client().send(frame(2, body));
  const Frames f = c.pump(5s);
  EXPECT_TRUE(c.client().closed() || f.close) << "the connection is closed";
  // The one forbidden outcome is that all 16 MiB were taken and the connection stays open with no
  // close frame.
  EXPECT_FALSE(whole && !f.close && !c.client().closed());
  // The close code is checked only when a frame came through, as a reset with data still unread
  // can discard it.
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
    // A process can end between the listing and the reading of its status, which gives -1; max
    // keeps that from lowering the sum.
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
  // The refusal comes after the upgrade, as data and a close frame, so it can be read as an
  // ordinary message of the call.
  const Frames f = third.pump(3s);
  EXPECT_EQ(f.data, "All lines are busy. Try again later.\r\n");
  EXPECT_TRUE(f.close);
  EXPECT_EQ(f.closeCode, 1013) << "try again later";
  // The third caller added no process: 2 calls times 2 processes is 4.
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
  // The pids are taken before the signal. Once the server is gone its children have another
  // parent, and calls(), which follows parent links from the server, would no longer find them.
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
  // One page is served first, so that work done on a first request falls before the measurement,
  // and the half second after it lets the connection wind down.
  EXPECT_EQ(get(server.port(), "/").rfind("HTTP/1.1 200", 0), 0u);
  std::this_thread::sleep_for(500ms);
  const auto before = cpuAndWakeUps(server.pid());
  std::this_thread::sleep_for(10s);
  const auto after = cpuAndWakeUps(server.pid());
  EXPECT_EQ(after.first, before.first) << "CPU ticks over 10 s";
  // A timer that fires and goes straight back to sleep may use less than one CPU tick, but it
  // still adds a voluntary context switch, so this check catches what the one on ticks misses.
  EXPECT_EQ(after.second, before.second) << "wake-ups over 10 s";
}

}  // namespace
}  // namespace vorn::e2e
