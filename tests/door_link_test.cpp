// The door over real links, driven as the program drives it: a caller who
// types far faster than the program reads, telnet and plain links, a line
// that takes its bytes at a modem's pace, warnings before the end and the
// question of the caller's character set.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "door/door.h"
#include "support/modem_pace.h"
#include "door_main.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// Two connected ends: fds[0] the door's, fds[1] the caller's.
struct SocketPair {
  int fds[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  int door() const { return fds[0]; }
  int caller() const { return fds[1]; }
  void hangUp() {
    ::close(fds[1]);
    fds[1] = -1;
  }
};

// Everything the caller's end receives, read on a thread of its own.
class Receiver {
 public:
  explicit Receiver(int fd, std::function<void(const std::string&)> onBytes = {})
      : fd_(fd), onBytes_(std::move(onBytes)), thread_([this] { run(); }) {}
  ~Receiver() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::string text() {
    std::lock_guard<std::mutex> l(m_);
    return got_;
  }

 private:
  void run() {
    char buf[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      const std::string piece(buf, static_cast<std::size_t>(n));
      {
        std::lock_guard<std::mutex> l(m_);
        got_ += piece;
      }
      if (onBytes_) onBytes_(piece);
    }
  }
  int fd_;
  std::function<void(const std::string&)> onBytes_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::string got_;
  std::thread thread_;
};

Display pageOf(std::uint8_t glyph, std::uint8_t attr = 0x1e) {
  Display d;
  d.fullScreen = true;
  d.shapeStart = 0x20;  // cursor hidden
  d.page.fill(Cell{glyph, attr});
  return d;
}

// ---------------------------------------------------------------- floods

// Writes count bytes of 'x' as fast as the link takes them, until done or
// stopped; how many went in.
class Flood {
 public:
  Flood(int fd, std::size_t count, std::string tail = {}, char fill = 'x')
      : fd_(fd), count_(count), tail_(std::move(tail)), fill_(fill), thread_([this] { run(); }) {}
  ~Flood() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::size_t written() const { return written_; }
  bool done() const { return done_; }

 private:
  void run() {
    const std::string chunk(64 * 1024, fill_);
    while (written_ < count_ && !stop_) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const std::size_t n = std::min(chunk.size(), count_ - written_);
      const ssize_t w = ::send(fd_, chunk.data(), n, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (w <= 0) return;
      written_ += static_cast<std::size_t>(w);
    }
    for (std::size_t at = 0; at < tail_.size() && !stop_;) {
      const ssize_t w = ::send(fd_, tail_.data() + at, tail_.size() - at, MSG_NOSIGNAL);
      if (w <= 0) return;
      at += static_cast<std::size_t>(w);
    }
    done_ = true;
  }
  int fd_;
  std::size_t count_;
  std::string tail_;
  char fill_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> written_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

constexpr std::size_t kFloodBytes = 64u << 20;
constexpr std::size_t kMostHeld = DoorPlatform::kMaxWaitingKeys + 1024;  // one read beyond the bound

TEST(DoorLink, AFloodOfKeysIsHeldBackByTheLinkAndAHangUpStillEndsTheDoor) {
  SocketPair link;
  Receiver out(link.caller());
  DoorLimits limits;
  limits.idleMs = 60000;
  DoorPlatform door(DoorLink{link.door(), link.door(), false}, GlyphEncoding::Cp437, limits);
  door.start();
  Flood flood(link.caller(), kFloodBytes);
  // An effect that takes no keys for a second: the door reads no further
  // than its bound, and the caller is held back by the socket.
  std::size_t most = 0;
  for (int i = 0; i < 100; ++i) {
    door.present(pageOf(static_cast<std::uint8_t>('A' + i % 26)));
    door.pause(10);
    most = std::max(most, door.keysWaiting());
  }
  EXPECT_LE(most, kMostHeld);
  EXPECT_GE(most, DoorPlatform::kMaxWaitingKeys) << "keys were read ahead";
  EXPECT_LT(flood.written(), std::size_t{8} << 20) << "the caller is held back";
  // The program takes keys for a while: never more than the bound wait.
  for (int i = 0; i < 200000; ++i) {
    ASSERT_EQ(door.readKey(), 'x');
    if (i % 1000 == 0) most = std::max(most, door.keysWaiting());
  }
  EXPECT_LE(most, kMostHeld);
  // The caller hangs up while keys still wait: the door ends at once.
  link.hangUp();
  const auto t0 = Clock::now();
  try {
    for (;;) door.pause(10);
  } catch (const ProgramEnd&) {
  }
  EXPECT_EQ(door.endReason(), DoorEnd::HangUp);
  EXPECT_LT(Clock::now() - t0, 1s);
}

TEST(DoorLink, CtrlCAfterAFloodOverAPipeEndsTheDoor) {
  int in[2], outPipe[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(outPipe), 0);
  Receiver out(outPipe[0]);
  {
    DoorPlatform door(DoorLink{in[0], outPipe[1], false}, GlyphEncoding::Cp437, DoorLimits{});
    door.start();
    // A pipe's writer: 16 MB of keys, then Ctrl-C.
    std::atomic<std::size_t> written{0};
    std::thread writer([&] {
      const std::string chunk(64 * 1024, 'x');
      while (written < (16u << 20)) {
        const ssize_t w = ::write(in[1], chunk.data(), chunk.size());
        if (w <= 0) return;
        written += static_cast<std::size_t>(w);
      }
      const char c = 3;
      (void)!::write(in[1], &c, 1);
    });
    std::size_t most = 0, keys = 0;
    for (;;) {
      const int k = door.readKey();
      if (k == kBreakKey) break;
      ASSERT_EQ(k, 'x');
      if (++keys % 4096 == 0) most = std::max(most, door.keysWaiting());
    }
    writer.join();
    EXPECT_EQ(keys, std::size_t{16} << 20) << "every key before Ctrl-C came, none after";
    EXPECT_LE(most, kMostHeld);
    door.finish();
  }
  ::close(in[0]);
  ::close(in[1]);
  ::close(outPipe[1]);
  out.stop();
  ::close(outPipe[0]);
}

// An endless subnegotiation and bytes that make no key: nothing is held, no
// key comes, and the idle limit still ends the call.
TEST(DoorLink, BytesThatMakeNoKeyNeitherPileUpNorHoldOffTheIdleLimit) {
  struct Case {
    const char* what;
    bool telnet;
    std::string head;
    char fill;
  };
  const Case cases[] = {
      {"a subnegotiation that never ends", true, bytes({255, 250, 24}), 'x'},
      {"an escape sequence that never ends", false, "\x1b[", '1'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SocketPair link;
    Receiver out(link.caller());
    DoorLimits limits;
    limits.idleMs = 800;
    DoorPlatform door(DoorLink{link.door(), link.door(), c.telnet}, GlyphEncoding::Cp437, limits);
    door.start();
    const std::string first = c.head;
    ASSERT_EQ(::send(link.caller(), first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    Flood flood(link.caller(), 8u << 20, {}, c.fill);
    const auto t0 = Clock::now();
    int keys = 0;
    try {
      for (;;) {
        door.present(pageOf('.'));
        door.readKey();
        ++keys;
      }
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ(door.endReason(), DoorEnd::Idle);
    EXPECT_LT(Clock::now() - t0, 3s);
    EXPECT_LE(keys, 1);
  }
}

// --------------------------------------------------------- telnet or not

// What the door makes of a caller's bytes as keys: each key, Ctrl-C as -1.
std::vector<int> keysFrom(bool telnet, const std::vector<std::string>& writes, std::string* sent = nullptr) {
  SocketPair link;
  Receiver out(link.caller());
  DoorLimits limits;
  limits.idleMs = 400;
  std::vector<int> keys;
  {
    DoorPlatform door(DoorLink{link.door(), link.door(), telnet}, GlyphEncoding::Cp437, limits);
    door.start();
    for (const std::string& w : writes) {
      EXPECT_EQ(::send(link.caller(), w.data(), w.size(), 0), static_cast<ssize_t>(w.size()));
      std::this_thread::sleep_for(20ms);
    }
    try {
      for (;;) {
        const int k = door.readKey();
        keys.push_back(k);
        if (k == kBreakKey) break;
      }
    } catch (const ProgramEnd&) {
    }
    door.finish();
  }
  std::this_thread::sleep_for(30ms);
  out.stop();
  if (sent) *sent = out.text();
  return keys;
}

TEST(DoorLink, NoByteOfATelnetCommandIsAKey) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"IAC DO SGA", {bytes({255, 253, 3})}, {}},
      {"IAC WILL NAWS and the size", {bytes({255, 251, 31, 255, 250, 31, 0, 80, 0, 25, 255, 240})}, {}},
      {"IAC IAC between keys", {"a" + bytes({255, 255}) + "b"}, {'a', 255, 'b'}},
      {"IAC split across two writes", {bytes({255}), bytes({253, 3}) + "z"}, {'z'}},
      {"a subnegotiation split after its IAC", {bytes({255, 250, 24, 3, 255}), bytes({240}) + "q"}, {'q'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keysFrom(true, c.writes), c.keys);
  }
}

TEST(DoorLink, APlainLinkSpeaksNoTelnetAnd255IsAKey) {
  std::string sent;
  EXPECT_EQ(keysFrom(false, {bytes({255, 'k'})}, &sent), (std::vector<int>{255, 'k'}));
  EXPECT_EQ(sent.find('\xff'), std::string::npos) << "no negotiation, no doubled byte";
  // Over telnet, the same door greets and refuses what it does not use.
  keysFrom(true, {bytes({255, 251, 24})}, &sent);
  EXPECT_EQ(sent.rfind(bytes({255, 251, 1, 255, 251, 3, 255, 253, 31}), 0), 0u) << "the greeting first";
  EXPECT_NE(sent.find(bytes({255, 254, 24})), std::string::npos) << "DONT TTYPE";
}

// ------------------------------------------------------------ slow lines

// A loopback TCP connection whose caller reads at a modem's pace. The
// caller's receive buffer is kept small by default: the bytes then wait on
// the door's side, where the system can count them. With the system's
// default buffers, as a BBS client reading at a modem's pace has them, the
// caller's end takes seconds of bytes out of the door's sight. An answering
// caller answers each cursor position request as a terminal does, once it
// has read that far (always row 1, column 1: CSI 1;1R would be F3 as a key).
class SlowLine {
 public:
  enum class Buffers { Small, Default };
  enum class Answers { No, Yes };
  explicit SlowLine(int bytesPerSecond, Buffers buffers = Buffers::Small, Answers answers = Answers::No)
      : rate_(bytesPerSecond), answers_(answers == Answers::Yes) {
    const int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(l, 1), 0);
    socklen_t len = sizeof a;
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    caller_ = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 2048;
    if (buffers == Buffers::Small) setsockopt(caller_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    EXPECT_EQ(connect(caller_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    door_ = accept(l, nullptr, nullptr);
    ::close(l);
    reader_ = std::thread([this] { run(); });
  }
  ~SlowLine() {
    stop_ = true;
    reader_.join();
    ::close(caller_);
    ::close(door_);
  }
  int doorFd() const { return door_; }
  // When the caller first received bytes holding `what` (nothing: not yet).
  std::optional<Clock::time_point> seen(const std::string& what) {
    std::lock_guard<std::mutex> l(m_);
    const std::size_t at = got_.find(what);
    if (at == std::string::npos) return std::nullopt;
    for (const auto& [end, t] : marks_)
      if (end >= at + what.size()) return t;
    return std::nullopt;
  }
  std::size_t received() {
    std::lock_guard<std::mutex> l(m_);
    return got_.size();
  }
  // Cursor position requests read so far, and answers given.
  std::size_t requests() {
    std::lock_guard<std::mutex> l(m_);
    std::size_t n = 0;
    for (std::size_t at = got_.find("\x1b[6n"); at != std::string::npos; at = got_.find("\x1b[6n", at + 1)) ++n;
    return n;
  }
  std::size_t answered() const { return answered_; }
  // Each answer from now on goes this much after the request was read.
  void answerLate(std::chrono::milliseconds late) { late_ = late.count(); }
  // The caller types.
  void type(const std::string& keys) {
    std::lock_guard<std::mutex> l(sendM_);
    ASSERT_EQ(::send(caller_, keys.data(), keys.size(), MSG_NOSIGNAL), static_cast<ssize_t>(keys.size()));
  }

 private:
  void run() {
    ModemPace pace(rate_);
    char buf[4096];
    while (!stop_) {
      // No more than the line's pace allows by now, in 10 ms steps.
      const std::size_t allowed = pace.allowed();
      if (allowed == 0) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      sendDueAnswers();
      pollfd p{caller_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = ::read(caller_, buf, std::min(sizeof buf, allowed));
      if (n <= 0) break;
      pace.took(static_cast<std::size_t>(n));
      std::size_t asked = 0;
      {
        std::lock_guard<std::mutex> l(m_);
        const std::size_t from = got_.size() >= 3 ? got_.size() - 3 : 0;
        got_.append(buf, static_cast<std::size_t>(n));
        marks_.emplace_back(got_.size(), Clock::now());
        for (std::size_t at = got_.find("\x1b[6n", from); at != std::string::npos; at = got_.find("\x1b[6n", at + 1))
          ++asked;
      }
      if (!answers_) continue;
      for (std::size_t i = 0; i < asked; ++i) due_.push_back(Clock::now() + std::chrono::milliseconds(late_.load()));
      sendDueAnswers();
    }
  }
  void sendDueAnswers() {
    while (!due_.empty() && due_.front() <= Clock::now()) {
      due_.erase(due_.begin());
      std::lock_guard<std::mutex> l(sendM_);
      if (::send(caller_, "\x1b[1;1R", 6, MSG_NOSIGNAL) == 6) ++answered_;
    }
  }
  std::atomic<long long> late_{0};
  std::vector<Clock::time_point> due_;  // when each answer still to give goes
  const double rate_;
  const bool answers_;
  std::atomic<std::size_t> answered_{0};
  std::mutex sendM_;
  int caller_ = -1, door_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex m_;
  std::string got_;
  std::vector<std::pair<std::size_t, Clock::time_point>> marks_;
};

// A dissolve: the page goes from one glyph to another cell by cell in a
// scattered order, 1 ms a cell; bytes sent during it.
std::uint64_t dissolve(DoorPlatform& door, std::uint8_t to) {
  const std::uint64_t before = door.bytesSent();
  Display d = pageOf(' ', 0x07);
  for (int i = 0; i < kCellCount; ++i) {
    const int cell = (i * 797) % kCellCount;  // 797 is prime to 2000: every cell once
    d.page.setCellAt(cell, Cell{to, 0x1e});
    door.present(d);
    door.pause(1);
  }
  return door.bytesSent() - before;
}

TEST(DoorLink, ASlowLineMergesTheDissolveAndThePausesKeepTheirDeadlines) {
  std::uint64_t fastBytes = 0;
  {
    SlowLine line(100000000);
    DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
    door.start();
    door.present(pageOf(' ', 0x07));
    ASSERT_TRUE(door.flush(2000));
    fastBytes = dissolve(door, 0xB2);
    ASSERT_TRUE(door.flush(2000));
  }
  // 2400 bit/s: 240 bytes a second.
  SlowLine line(240);
  DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
  door.start();
  door.present(pageOf(' ', 0x07));
  ASSERT_TRUE(door.flush(5000));
  const auto t0 = Clock::now();
  const std::uint64_t slowBytes = dissolve(door, 0xB2);
  const auto took = Clock::now() - t0;
  EXPECT_LT(took, 2500ms) << "the pauses keep their deadlines";
  EXPECT_GT(fastBytes, 10000u) << "every frame on a fast line";
  EXPECT_LT(slowBytes * 4, fastBytes) << "frames merged on the slow line: " << slowBytes << " of " << fastBytes;
}

// The blinking prompt over a page that waits for Enter; bytes sent in 30
// steps of 100 ms.
std::uint64_t blink(DoorPlatform& door, const Display& on, const Display& off) {
  const std::uint64_t before = door.bytesSent();
  for (int i = 0; i < 30; ++i) {
    door.present(i % 2 ? on : off);
    door.pause(100);
    door.keyWaiting();
  }
  return door.bytesSent() - before;
}

TEST(DoorLink, AWaitingPageBlinksWithoutBuildingABacklog) {
  Display on = pageOf(0xB0), off = on;
  for (int y = 20; y <= 25; ++y)
    for (int x = 1; x <= kColumns; x += 2) off.page.setCell(x, y, Cell{'*', 0x4f});
  std::uint64_t fastBytes = 0;
  {
    SlowLine line(100000000);
    DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
    door.start();
    door.present(on);
    ASSERT_TRUE(door.flush(2000));
    fastBytes = blink(door, on, off);
  }
  // 24000 bit/s, less than the blinking costs.
  constexpr int kRate = 2400;
  ASSERT_GT(fastBytes, 3u * kRate) << "the steps cost more than the line takes";
  SlowLine line(kRate);
  DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
  door.start();
  door.present(on);
  ASSERT_TRUE(door.flush(10000));
  const std::uint64_t slowBytes = blink(door, on, off);
  EXPECT_LT(slowBytes, 4u * kRate) << "no more than the line took meanwhile (of " << fastBytes << ")";
  // The key comes: the next page's first change reaches the caller soon,
  // not after a queue of blink steps. (The caller's own receive buffer, out
  // of the door's sight, holds about a second at this pace.)
  Display next = on;
  next.page.setCell(40, 12, Cell{'#', 0x0e});
  const auto t0 = Clock::now();
  door.present(next);
  std::optional<Clock::time_point> seen;
  while (!(seen = line.seen("#")) && Clock::now() - t0 < 10s) door.pause(10);
  ASSERT_TRUE(seen) << "the change arrived";
  EXPECT_LT(*seen - t0, 1500ms);
}

// The caller's end with the system's default buffers, read at 9600 bit/s:
// the door sees no backlog on its socket, only the caller's answers.
constexpr int kModemRate = 960;

// Presents the page and waits until the caller has read all of it (and,
// where it answers, answered).
void showAndSettle(DoorPlatform& door, SlowLine& line, const Display& page) {
  door.present(page);
  ASSERT_TRUE(door.flush(5000));
  const auto t0 = Clock::now();
  while (line.received() < door.bytesSent() && Clock::now() - t0 < 20s) door.pause(50);
  ASSERT_GE(line.received(), door.bytesSent());
  door.pause(200);
}

TEST(DoorLink, ACallerThatAnswersPacesTheDoorBehindItsOwnBuffers) {
  std::uint64_t fastBytes = 0;
  {
    SlowLine line(100000000, SlowLine::Buffers::Default, SlowLine::Answers::Yes);
    DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
    door.start();
    showAndSettle(door, line, pageOf(' ', 0x07));
    fastBytes = dissolve(door, 0xB2);
    EXPECT_GT(line.answered(), 0u);
  }
  ASSERT_GT(fastBytes, 10000u) << "every frame on a fast line";
  SlowLine line(kModemRate, SlowLine::Buffers::Default, SlowLine::Answers::Yes);
  DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
  door.start();
  showAndSettle(door, line, pageOf(' ', 0x07));
  const auto t0 = Clock::now();
  const std::uint64_t slowBytes = dissolve(door, 0xB2);
  EXPECT_LT(Clock::now() - t0, 2500ms) << "the pauses keep their deadlines";
  EXPECT_LT(slowBytes * 4, fastBytes) << "frames merged: " << slowBytes << " of " << fastBytes;
  EXPECT_LT(door.bytesSent() - line.received(), 2u * kModemRate) << "the caller is not buried";
  // The merged frames still end on the final page: the newest goes out as
  // soon as the caller has room.
  const Display last = [] {
    Display d = pageOf(' ', 0x07);
    for (int i = 0; i < kCellCount; ++i) d.page.setCellAt(i, Cell{0xB2, 0x1e});
    return d;
  }();
  showAndSettle(door, line, last);

  // A page waiting for Enter blinks for 3 s: no more than the line took.
  Display on = pageOf(0xB0), off = on;
  for (int y = 20; y <= 25; ++y)
    for (int x = 1; x <= kColumns; x += 2) off.page.setCell(x, y, Cell{'*', 0x4f});
  showAndSettle(door, line, on);
  const std::uint64_t before = line.received();
  const std::uint64_t blinkBytes = blink(door, on, off);
  const std::uint64_t read = line.received() - before;
  EXPECT_LT(blinkBytes, read + kModemRate) << "no more than the caller read meanwhile";
  EXPECT_LT(door.bytesSent() - line.received(), std::uint64_t{kModemRate}) << "no backlog behind the blinking";
  // The key comes: the next page's first change reaches the caller at once.
  Display next = on;
  next.page.setCell(40, 12, Cell{'#', 0x0e});
  const auto t1 = Clock::now();
  door.present(next);
  std::optional<Clock::time_point> seen;
  while (!(seen = line.seen("#")) && Clock::now() - t1 < 10s) door.pause(10);
  ASSERT_TRUE(seen) << "the change arrived";
  EXPECT_LT(*seen - t1, 1000ms);
}

TEST(DoorLink, InAnEffectAPageTooDearForTheLineWaitsForThePageItEndsOn) {
  const Display start = pageOf(' ', 0x07);
  Display last = start;
  for (int i = 0; i < kCellCount; ++i) last.page.setCellAt(i, Cell{0xB2, 0x1e});
  // The final page as one frame, as a fast line gets it.
  std::uint64_t floor = 0;
  {
    SlowLine line(100000000, SlowLine::Buffers::Default, SlowLine::Answers::Yes);
    DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
    door.start();
    showAndSettle(door, line, start);
    const std::uint64_t before = door.bytesSent();
    door.present(last);
    ASSERT_TRUE(door.flush(2000));
    floor = door.bytesSent() - before;
  }
  SlowLine line(kModemRate, SlowLine::Buffers::Default, SlowLine::Answers::Yes);
  DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
  door.start();
  // The caller's pace is known from a page it had to catch up with, as the
  // program's first page gives it.
  showAndSettle(door, line, pageOf(0xB1, 0x1e));
  showAndSettle(door, line, start);
  door.keyWaiting();  // the program reads the key that starts the effect
  const std::uint64_t before = line.received();
  const auto t0 = Clock::now();
  dissolve(door, 0xB2);
  // The program looks for a key: the page the effect ended on goes now.
  door.keyWaiting();
  while (line.received() < door.bytesSent() && Clock::now() - t0 < 20s) door.pause(20);
  const auto done = Clock::now();
  ASSERT_TRUE(door.flush(0));
  const std::uint64_t carried = line.received() - before;
  // The first cell alone is cheap and shows at once; the scattered cells
  // after it would cost the line several times what the whole page costs.
  const auto first = line.seen("\xB2");
  ASSERT_TRUE(first);
  EXPECT_LT(*first - t0, 300ms);
  EXPECT_LT(carried, floor + floor / 4) << "little beside the final page (" << floor << " bytes)";
  const auto bound = 2000ms + std::chrono::milliseconds(1000 * floor / kModemRate) + 500ms;
  EXPECT_LT(done - t0, bound) << "the final page came as soon as the line could carry it";
}

TEST(DoorLink, ACallerThatNeverAnswersIsAskedOnceAndGetsTheWholeFinalPage) {
  SlowLine line(kModemRate, SlowLine::Buffers::Default, SlowLine::Answers::No);
  DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
  door.start();
  showAndSettle(door, line, pageOf(' ', 0x07));
  const auto t0 = Clock::now();
  dissolve(door, 0xB2);
  EXPECT_LT(Clock::now() - t0, 2500ms) << "nothing waits for an answer";
  ASSERT_TRUE(door.flush(5000)) << "the newest page went out";
  // Everything reaches the caller, the last page last.
  const auto t1 = Clock::now();
  while (line.received() < door.bytesSent() && Clock::now() - t1 < 60s) door.pause(100);
  EXPECT_EQ(line.received(), door.bytesSent());
  EXPECT_LE(line.requests(), 1u) << "asked no further";
  door.finish();
}

TEST(DoorLink, AnAnswerOnItsWayAtTheEndIsTakenInAndNotLeftForTheBoard) {
  SlowLine line(kModemRate, SlowLine::Buffers::Default, SlowLine::Answers::Yes);
  DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
  door.start();
  showAndSettle(door, line, pageOf(' ', 0x07));
  // A last page of about two seconds at this pace, and the door ends while
  // the caller still shows it.
  Display last = pageOf(' ', 0x07);
  for (int i = 0; i < kCellCount; ++i) last.page.setCellAt(i, Cell{static_cast<std::uint8_t>('A' + i % 26), 0x1e});
  door.keyWaiting();
  door.present(last);
  door.pause(20);
  door.finish();
  // Every request the door made was answered before it let go, the one
  // behind the last page too; nothing was asked after it.
  const std::size_t asked = line.requests();
  EXPECT_GT(line.received() + 64, door.bytesSent()) << "the door waited for the caller to show the page";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(line.requests(), asked);
  EXPECT_EQ(line.answered(), asked);
  // Whatever reads the line next (the board) gets nothing of the door's.
  char buf[64];
  const ssize_t n = ::recv(line.doorFd(), buf, sizeof buf, MSG_DONTWAIT);
  EXPECT_LT(n, 0) << "left on the line: " << std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
}

// A caller whose answers come late, 0.8 s and 1.5 s behind the requests:
// the door waits for the answers still out before it lets go, and asks
// nothing after the end, so whatever reads the line next gets nothing.
TEST(DoorLink, LateAnswersAtTheEndStayInTheDoor) {
  for (const auto late : {800ms, 1500ms}) {
    SCOPED_TRACE(late.count());
    SlowLine line(100000000, SlowLine::Buffers::Default, SlowLine::Answers::Yes);
    line.answerLate(late);
    DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
    door.start();
    // A first page, its request answered late: the door knows the lag.
    door.present(pageOf(' ', 0x07));
    ASSERT_TRUE(door.flush(5000));
    const auto t0 = Clock::now();
    while (line.answered() < 1 && Clock::now() - t0 < 5s) door.pause(20);
    ASSERT_EQ(line.answered(), 1u);
    // The last page and its request; the door ends at once.
    Display last = pageOf(' ', 0x07);
    for (int i = 0; i < kCellCount; i += 7) last.page.setCellAt(i, Cell{'*', 0x1e});
    door.present(last);
    door.keyWaiting();
    door.finish();
    const std::size_t asked = line.requests();
    EXPECT_GE(asked, 2u);
    EXPECT_EQ(line.answered(), asked) << "every answer came before the door let go";
    std::this_thread::sleep_for(late + 300ms);
    EXPECT_EQ(line.requests(), asked) << "nothing asked after the end";
    EXPECT_EQ(line.answered(), asked);
    char buf[64];
    const ssize_t n = ::recv(line.doorFd(), buf, sizeof buf, MSG_DONTWAIT);
    EXPECT_LT(n, 0) << "left on the line: " << std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  }
}

TEST(DoorLink, AKeyTypedRightAfterAnAnswerArrivesAtOnce) {
  // A client as most are: a small write is held back while an earlier one
  // is unacknowledged (Nagle). Were the door to acknowledge the caller's
  // answer only with its next output or after the delayed-ACK time, the
  // key typed right after it would wait that long.
  SlowLine line(100000000, SlowLine::Buffers::Default, SlowLine::Answers::Yes);
  DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
  door.start();
  showAndSettle(door, line, pageOf(' ', 0x07));
  std::vector<double> waits;
  Display page = pageOf(' ', 0x07);
  for (int i = 0; i < 20; ++i) {
    // A prompt blinks: a frame, its request, the caller's answer; then the
    // caller's key.
    page.page.setCell(1 + i, 12, Cell{'*', 0x0e});
    door.present(page);
    door.pause(20);
    const auto t0 = Clock::now();
    line.type("a");
    ASSERT_EQ(door.readKey(), 'a');
    waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  EXPECT_GT(line.answered(), 10u);
  std::sort(waits.begin(), waits.end());
  EXPECT_LT(waits[waits.size() / 2], 10.0) << "the median wait for the key, in ms";
}

TEST(DoorLink, KeysTypedBetweenTheAnswersArriveInOrder) {
  SlowLine line(kModemRate, SlowLine::Buffers::Default, SlowLine::Answers::Yes);
  DoorPlatform door(DoorLink{line.doorFd(), line.doorFd(), false}, GlyphEncoding::Cp437, DoorLimits{});
  door.start();
  showAndSettle(door, line, pageOf(' ', 0x07));
  const std::string typed = "abcdefghij";
  Display d = pageOf(' ', 0x07);
  for (int i = 0; i < kCellCount; ++i) {
    d.page.setCellAt((i * 797) % kCellCount, Cell{0xB2, 0x1e});
    door.present(d);
    door.pause(1);
    if (i % 200 == 100) line.type(std::string(1, typed[static_cast<std::size_t>(i / 200)]));
  }
  showAndSettle(door, line, d);
  EXPECT_GT(line.answered(), 3u) << "answers came among the keys";
  std::string got;
  while (door.keyWaiting()) got.push_back(static_cast<char>(door.readKey()));
  EXPECT_EQ(got, typed) << "no answer became a key (CSI 1;1R is F3)";
}

// ------------------------------------------------------------- warnings

TEST(DoorLink, TheTimeWarningRingsStandsAndGoesBeforeTheEnd) {
  SocketPair link;
  Receiver out(link.caller());
  DoorLimits limits;
  limits.timeLeftMs = 1500;
  limits.timeWarningMs = 1000;
  limits.warningShownMs = 300;
  DoorPlatform door(DoorLink{link.door(), link.door(), false}, GlyphEncoding::Cp437, limits);
  door.start();
  Display page = pageOf('.', 0x07);
  const auto t0 = Clock::now();
  bool shown = false;
  try {
    for (;;) {
      door.present(page);
      door.pause(20);
      shown = shown || door.warningShown();
      if (door.warningShown()) {
        EXPECT_GE(Clock::now() - t0, 450ms);
      }
    }
  } catch (const ProgramEnd&) {
  }
  EXPECT_EQ(door.endReason(), DoorEnd::TimeUp);
  EXPECT_TRUE(shown);
  door.finish();
  std::this_thread::sleep_for(50ms);
  out.stop();
  const std::string text = out.text();
  const std::size_t at = text.find("Your time on the board ends in 1 second !");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.rfind('\a', at), std::string::npos) << "a bell with it";
  // The row given back: dots again over the line's columns after it.
  EXPECT_NE(text.find("....", at), std::string::npos);
}

// --------------------------------------------------------- charset auto

// A terminal that answers the cursor question, counting a printed byte
// (CP437) or a printed character (UTF-8) as one column.
void answerAs(int fd, bool utf8, std::atomic<bool>& stop) {
  std::string pending;
  int col = 1;
  char buf[512];
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t i = 0;
    for (; i < pending.size(); ++i) {
      const auto b = static_cast<unsigned char>(pending[i]);
      if (b == 0x1b) {
        if (pending.compare(i, 4, "\x1b[6n") == 0) {
          const std::string r = "\x1b[5;" + std::to_string(col) + "R";
          (void)!::write(fd, r.data(), r.size());
          i += 3;
          continue;
        }
        if (i + 4 > pending.size()) break;  // wait for the rest
        continue;
      }
      if (b == '\r') col = 1;
      else if (b >= 0x20 && (!utf8 || (b & 0xC0) != 0x80)) ++col;
    }
    pending.erase(0, i);
  }
}

TEST(DoorLink, CharsetAutoAsksWhereTheCursorMoved) {
  struct Case {
    const char* what;
    int answers;  // 0 none, 1 CP437, 2 UTF-8
    GlyphEncoding want;
  };
  const Case cases[] = {
      {"a UTF-8 terminal", 2, GlyphEncoding::Utf8},
      {"a CP437 terminal", 1, GlyphEncoding::Cp437},
      {"no answer", 0, GlyphEncoding::Cp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SocketPair link;
    std::atomic<bool> stop{false};
    std::thread term([&] {
      if (c.answers)
        answerAs(link.caller(), c.answers == 2, stop);
      else
        while (!stop) std::this_thread::sleep_for(5ms);
    });
    DoorPlatform door(DoorLink{link.door(), link.door(), false}, GlyphEncoding::Cp437, DoorLimits{});
    door.start();
    const auto t0 = Clock::now();
    EXPECT_EQ(door.detectGlyphs(), c.want);
    const auto took = Clock::now() - t0;
    if (c.answers)
      EXPECT_LT(took, 500ms);
    else
      EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 1500ms);
    EXPECT_EQ(door.glyphs(), c.want);
    // The answers were no keys.
    EXPECT_FALSE(door.keyWaiting());
    stop = true;
    term.join();
    door.finish();
  }
}

TEST(DoorLink, CharsetAutoOnTheCommandLine) {
  auto r = parseDoorArguments({"--door", "--charset", "auto"});
  ASSERT_TRUE(std::holds_alternative<DoorOptions>(r)) << std::get<std::string>(r);
  EXPECT_TRUE(std::get<DoorOptions>(r).detectGlyphs);
  auto plain = parseDoorArguments({"--door", "--charset", "utf8"});
  ASSERT_TRUE(std::holds_alternative<DoorOptions>(plain));
  EXPECT_FALSE(std::get<DoorOptions>(plain).detectGlyphs);
}

}  // namespace
}  // namespace vorn
