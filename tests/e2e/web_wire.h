// The least of a WebSocket client that the web door's tests and benchmark
// need, over a raw loopback socket: the handshake, masked frames out, the
// server's frames read back, and a caller that shows the door's bytes on a
// libvterm screen and answers its cursor requests as a terminal does.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "e2e/vterm_screen.h"

namespace vorn::e2e {

using namespace std::chrono_literals;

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
    using Clock = std::chrono::steady_clock;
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

inline std::string upgrade(const std::string& origin, int port) {
  return "GET /door HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: " +
         origin + "\r\n\r\n";
}

// A client frame: masked (with a zero mask, which the protocol allows).
inline std::string frame(int opcode, std::string_view payload, std::size_t declared = SIZE_MAX) {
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
inline Frames parseFrames(std::string_view s) {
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
    using Clock = std::chrono::steady_clock;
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
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
      pump(50ms);
      if (screen_.hasText(text)) return true;
      if (c_.closed()) return false;
    }
    return false;
  }
  std::string dump() const { return screen_.dumpRows(); }
  const VtermScreen& screen() const { return screen_; }
  Client& client() { return c_; }

 private:
  Client c_;
  VtermScreen screen_;
  std::string head_;
  std::string raw_;
  std::size_t shown_ = 0;  // bytes of the frames' data fed to the screen
  bool closeAnswered_ = false;
};

}  // namespace vorn::e2e
