#include "door/link.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/descriptor.h"

namespace vorn {

namespace {

// A write this small always fits once a pipe or terminal reports room.
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kReadChunk = 1024;

// A drain measured over less time than this says more about the system's
// timer than about the link.
constexpr long long kMinSampleNs = 5 * kNsPerMs;
// How far apart the looks at a busy link may lie.
constexpr long long kMinRecheckNs = 1 * kNsPerMs;
constexpr long long kMaxRecheckNs = 50 * kNsPerMs;

}  // namespace

CallerLink::CallerLink(DoorLink fds) : fds_(fds) {
  inIsSocket_ = descriptorKind(fds_.inFd) == FdKind::Socket;
  switch (descriptorKind(fds_.outFd)) {
    case FdKind::Socket: {
      outKind_ = Kind::Socket;
      // Each frame goes out as it is written: held back for the caller's
      // acknowledgement (Nagle), a frame after one of the caller's answers
      // would wait for its delayed ACK. Fails harmlessly on a Unix socket.
      const int on = 1;
      setsockopt(fds_.outFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      break;
    }
    case FdKind::Pipe: outKind_ = Kind::Pipe; break;
    case FdKind::Terminal: outKind_ = Kind::Tty; break;
    case FdKind::Closed:
    case FdKind::Other: break;
  }
}

void CallerLink::hangUp() {
  gone_ = true;
  out_.clear();
  outPos_ = 0;
}

bool CallerLink::read(Input& in) {
  if (gone_) return false;
  char buf[kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fds_.inFd, buf, sizeof buf);
    if (n > 0) {
      if (inIsSocket_) {
        // What the caller sent is acknowledged at once, not with the next
        // frame or after the delayed-ACK time: a client that holds small
        // writes back until its last one is acknowledged (Nagle) would hold
        // the caller's next key that long. (Linux forgets this after a
        // while; it is asked again at every read. Fails harmlessly on a Unix
        // socket.)
        const int on = 1;
        setsockopt(fds_.inFd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
      }
      const std::string_view got(buf, static_cast<std::size_t>(n));
      if (fds_.telnet) {
        const std::size_t before = in.data.size();
        telnetIn_.feed(got, in.data);
        for (auto r : telnetIn_.takeWindowSizes()) {
          r.offset += before;
          in.sizes.push_back(r);
        }
        if (const std::string replies = telnetIn_.takeReplies(); !replies.empty()) {
          out_ += replies;  // already in wire form
          pump();
        }
      } else {
        in.data.append(got);
      }
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    hangUp();  // end of input or an error on the link: never read again
    return false;
  }
}

void CallerLink::greet() {
  if (!fds_.telnet || gone_) return;
  out_ += telnetIn_.greeting();
  pump();
}

void CallerLink::queue(std::string_view bytes) {
  if (gone_ || bytes.empty()) return;
  if (outPos_ > 0 && outPos_ == out_.size()) {
    out_.clear();
    outPos_ = 0;
  }
  if (fds_.telnet)
    out_ += telnet::escape(bytes);
  else
    out_.append(bytes);
}

std::string CallerLink::takeQueued() {
  std::string rest = out_.substr(outPos_);
  out_.clear();
  outPos_ = 0;
  return rest;
}

void CallerLink::pump() {
  while (!gone_ && sending()) {
    const char* data = out_.data() + outPos_;
    const std::size_t left = out_.size() - outPos_;
    ssize_t n;
    if (outKind_ == Kind::Socket) {
      n = ::send(fds_.outFd, data, left, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      pollfd p{fds_.outFd, POLLOUT, 0};
      const int r = poll(&p, 1, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return;
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        hangUp();
        return;
      }
      n = ::write(fds_.outFd, data, std::min(left, kChunk));
    }
    if (n > 0) {
      outPos_ += static_cast<std::size_t>(n);
      sent_ += static_cast<std::uint64_t>(n);
      if (!sending()) {
        out_.clear();
        outPos_ = 0;
      }
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      hangUp();
      return;
    }
  }
}

std::size_t CallerLink::inFlight() {
  if (gone_) return 0;
  int held = 0;
  int r = -1;
  switch (outKind_) {
    // SIOCOUTQ and TIOCOUTQ are one request: unsent plus unacknowledged
    // bytes on a TCP socket, bytes the peer has not read on a Unix one, the
    // output not yet written out by a terminal.
    case Kind::Socket:
    case Kind::Tty: r = ioctl(fds_.outFd, TIOCOUTQ, &held); break;
    // Linux tells the bytes in a pipe on its writing end too.
    case Kind::Pipe: r = ioctl(fds_.outFd, FIONREAD, &held); break;
    case Kind::Other: break;
  }
  const std::size_t n = r == 0 && held > 0 ? static_cast<std::size_t>(held) : 0;
  measure(monotonicNs(), n);
  return n;
}

void CallerLink::measure(long long now, std::size_t held) {
  const std::uint64_t left = sent_ >= held ? sent_ - held : 0;
  if (sampleNs_ != 0 && sampleHeld_ > 0) {
    const long long dt = now - sampleNs_;
    if (dt < kMinSampleNs) return;  // too close to the last look: wait for a longer stretch
    const double r = static_cast<double>(left - std::min(left, sampleLeft_)) * 1e9 / static_cast<double>(dt);
    if (held > 0)
      // Busy all along: the link's own pace.
      rate_ = rate_ > 0 ? 0.7 * rate_ + 0.3 * r : r;
    else
      // It emptied somewhere in between: at least this fast.
      rate_ = std::max(rate_, r);
  }
  sampleNs_ = now;
  sampleHeld_ = held;
  sampleLeft_ = left;
}

std::size_t CallerLink::budget(long long frameNs) const {
  return static_cast<std::size_t>(rate_ * static_cast<double>(frameNs) / 1e9);
}

bool CallerLink::roomForFrame(long long frameNs) {
  const std::size_t held = inFlight();
  return held == 0 || (rate_ > 0 && held <= budget(frameNs));
}

long long CallerLink::recheckAtNs(long long frameNs) {
  const long long now = monotonicNs();
  if (rate_ <= 0) return now + 5 * kNsPerMs;
  const std::size_t held = sampleHeld_;
  const std::size_t room = budget(frameNs);
  const double over = held > room ? static_cast<double>(held - room) : 0.0;
  const long long wait = static_cast<long long>(over * 1e9 / rate_);
  return now + std::clamp(wait, kMinRecheckNs, kMaxRecheckNs);
}

}  // namespace vorn
