// The door's output pump and its one wait.
//
// The program presents pages faster than a slow line carries them; only
// the newest page matters. A page is rendered (as the difference from the
// one before) only when the link has sent everything before it, the
// caller's screen is close enough behind (pacing.h), the line has room for
// a frame, and, in an effect on a slow line, the page is worth its bytes;
// otherwise it waits, and a newer page takes its place. waitIo() is the one
// place the door sleeps: a ppoll on the caller's input, on room for output
// while output waits, until the earliest of the caller's deadline, the
// time a held frame is looked at again and the next warning, with the
// door's signals let in only there.
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "door/door.h"

namespace vorn {

namespace {

// The longest poll for room on the link while writing to a deadline, so
// that the deadline is kept.
constexpr int kWriteStepMs = 100;

}  // namespace

void DoorPlatform::serviceWarnings() {
  // The warnings wait for the terminal's answers to the charset probe.
  if (link_.gone() || probingCharset_) return;
  switch (limits_.service(monotonicNs())) {
    case CallLimits::Change::Shown:
      bells_ += '\a';
      dirty_ = true;
      if (!last_) last_ = Display{};
      break;
    case CallLimits::Change::Dropped:
      if (last_) dirty_ = true;
      break;
    case CallLimits::Change::None: break;
  }
}

void DoorPlatform::flushOut() {
  recheckNs_ = -1;
  while (!link_.gone()) {
    link_.pump();
    if (link_.sending() || !frameWaiting()) return;
    // The line must have room for the newest page: were it sent behind
    // what the line still holds, the caller would see it late and every
    // frame meanwhile would queue behind it.
    const long long now = monotonicNs();
    takeAnswers(now);
    const CallerPace::Room room = pace_.room(now, bytesQueuedTotal(), frameNs_);
    if (room.ask) sendRequest(now);
    if (!room.send) {
      recheckNs_ = pace_.wakeNs(now, bytesQueuedTotal());
      return;
    }
    // The caller's answers, where it gives them, say more than the system
    // can: what they confirm it has received too, and bytes the system
    // still holds unsent are unconfirmed. (Bytes sent and not yet
    // acknowledged say nothing here: a client may hold back its
    // acknowledgements until it has something to send.)
    if (pace_.answers() != CallerPace::Answers::Given && !link_.roomForFrame(frameNs_)) {
      recheckNs_ = link_.recheckAtNs(frameNs_);
      return;
    }
    std::optional<std::string> bytes = frameWorthSending(monotonicNs());
    if (!bytes) {
      recheckNs_ = pace_.priceAgainNs();
      return;
    }
    sendFrame(*bytes);
  }
}

std::optional<std::string> DoorPlatform::frameWorthSending(long long now) {
  if (!pace_.weighsFrames()) return renderer_.render(withWarning(*last_));
  if (pace_.weighLater(now)) return std::nullopt;
  Renderer priced = renderer_;
  std::string rendered = priced.render(withWarning(*last_));
  const std::uint64_t need = rendered.size() + bells_.size();
  if (!pace_.affordable(now, need)) {
    // The caller sees at least that the effect has begun: the page it
    // began with is a moment of it too, and goes by the same measure (it
    // may have missed its turn while the line was busy, or cost more than
    // the newest page then did).
    if (pace_.firstPageOwed() && effectFirst_) {
      Renderer early = renderer_;
      std::string first = early.render(withWarning(*effectFirst_));
      if (pace_.affordable(now, first.size() + bells_.size())) {
        renderer_ = std::move(early);
        queueFrame(first);
      }
    }
    pace_.holdFrame(now, need, frameNs_);
    return std::nullopt;
  }
  pace_.frameGoes();
  renderer_ = std::move(priced);
  return rendered;
}

void DoorPlatform::sendFrame(const std::string& rendered) {
  dirty_ = false;
  queueFrame(rendered);
}

void DoorPlatform::queueFrame(const std::string& rendered) {
  std::string bytes;
  bytes.swap(bells_);
  bytes += rendered;
  if (bytes.empty()) return;
  const long long now = monotonicNs();
  pace_.frameSent(now);
  link_.queue(bytes);
  // Who the client is, asked behind the first frame (whose first sequence
  // turns wrapping off) and before the first cursor request; never once
  // nothing more is to be asked.
  if (!attributesAsked_ && pace_.answers() != CallerPace::Answers::Never) askDeviceAttributes();
  if (pace_.requestDue(now)) sendRequest(now);
}

DoorPlatform::Wait DoorPlatform::waitIo(long long deadlineNs) {
  const int inFd = link_.fds().inFd, outFd = link_.fds().outFd;
  for (;;) {
    serviceSignals();
    if (link_.gone()) return Wait::InputOrGone;
    serviceWarnings();
    flushOut();
    if (link_.gone()) return Wait::InputOrGone;
    const bool sending = link_.sending();

    // The input is read only while there is room for it; a socket is
    // watched for the caller's hang-up all the same.
    const bool room = inputRoom();
    const short inEvents =
        static_cast<short>((room ? POLLIN : 0) | (link_.outIsSocket() && inFd == outFd ? POLLRDHUP : 0));
    pollfd p[2]{};
    int count = 1;
    p[0].fd = inFd;
    p[0].events = inEvents;
    if (outFd == inFd) {
      if (sending) p[0].events |= POLLOUT;
    } else {
      // Watched even when there is nothing to send: an error there is the
      // caller gone.
      p[1].fd = outFd;
      p[1].events = sending ? POLLOUT : 0;
      count = 2;
    }
    long long wake = deadlineNs;
    auto sooner = [&wake](long long t) {
      if (t >= 0) wake = wake < 0 ? t : std::min(wake, t);
    };
    sooner(recheckNs_);
    if (!probingCharset_) sooner(limits_.nextNs());
    timespec ts{};
    const timespec* timeout = nullptr;
    if (wake >= 0) {
      ts = toTimespec(std::max(0LL, wake - monotonicNs()));
      timeout = &ts;
    }
    const int r = ppoll(p, static_cast<nfds_t>(count), timeout, &heldSignals_->letThrough());
    if (r < 0) {
      if (errno == EINTR) continue;
      link_.hangUp();
      return Wait::InputOrGone;
    }
    if (r == 0) {
      if (deadlineNs >= 0 && monotonicNs() >= deadlineNs) return Wait::TimedOut;
      continue;  // a frame's or a warning's time: the loop sees to it
    }
    if (!room && (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // Gone while its keys still wait unread: what it typed last is not
      // worth waiting for.
      link_.hangUp();
      return Wait::InputOrGone;
    }
    if (room && (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      readInput();
      return Wait::InputOrGone;
    }
    if (count == 2 && (p[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) link_.hangUp();
    // Room on the link: the loop sends more.
  }
}

void DoorPlatform::writeAllBlocking(const std::string& bytes, long long deadlineNs) {
  if (link_.gone()) return;
  link_.queue(bytes);
  // The newest page goes out too, whatever the line still holds: after
  // this nothing follows that could take its place.
  while ((link_.sending() || frameWaiting()) && !link_.gone() && monotonicNs() < deadlineNs) {
    link_.pump();
    if (!link_.sending() && frameWaiting()) {
      sendFrame(renderer_.render(withWarning(*last_)));
      continue;
    }
    if (!link_.sending() || link_.gone()) continue;
    pollfd p{link_.fds().outFd, POLLOUT, 0};
    const long long left = std::max(1LL, (deadlineNs - monotonicNs()) / kNsPerMs);
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left, kWriteStepMs))) < 0 && errno != EINTR) break;
  }
}

}  // namespace vorn
