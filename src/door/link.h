// The caller's link as the door drives it: reading what the caller sends
// (telnet taken out where the link speaks it), the queue of bytes on their
// way out, and how much of it the system still holds: a slow line's page
// is sent only once the line has room for it, so the caller always sees
// the newest page, never a backlog of old ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/telnet.h"

namespace vorn {

// How the caller is connected.
struct DoorLink {
  int inFd = 0;
  int outFd = 1;
  bool telnet = false;  // the link speaks telnet: negotiation, IAC taken out and doubled
};

class CallerLink {
 public:
  explicit CallerLink(DoorLink fds);

  const DoorLink& fds() const { return fds_; }
  bool outIsSocket() const { return outKind_ == Kind::Socket; }

  // The caller is gone (or must no longer be talked to): nothing is read or
  // sent any more, and what was queued is dropped.
  bool gone() const { return gone_; }
  void hangUp();

  // What one read brought: the caller's data bytes and, over telnet, each
  // window size the client reported with the count of data bytes before it.
  struct Input {
    std::string data;
    std::vector<telnet::InputFilter::SizeReport> sizes;
  };
  // Reads once what the caller sent, without waiting: false when nothing
  // waited (or the link broke: then gone()). The answers to the client's
  // telnet options go into the send queue.
  bool read(Input& in);

  // Telnet's opening negotiation onto the queue (nothing without telnet).
  void greet();
  // Data bytes onto the queue (255 doubled over telnet).
  void queue(std::string_view bytes);
  // Bytes queued and not yet handed to the system.
  std::size_t queued() const { return out_.size() - outPos_; }
  bool sending() const { return queued() > 0; }
  // Hands the system what it takes now, without waiting.
  void pump();
  // Takes what is still queued off the queue.
  std::string takeQueued();
  // Bytes handed to the system so far.
  std::uint64_t bytesSent() const { return sent_; }

  // Whether a frame may go out now: the system holds at most about one
  // frame time of bytes that have not reached the caller (everything has
  // drained, while the link's pace is not known yet).
  bool roomForFrame(long long frameNs);
  // When to look again (monotonic ns) if roomForFrame said no.
  long long recheckAtNs(long long frameNs);

 private:
  enum class Kind { Socket, Tty, Pipe, Other };
  // Bytes the system holds that have not reached the caller yet: unsent or
  // unacknowledged on a socket, unread in a pipe, not yet written out by a
  // terminal; 0 where the system cannot tell. Each look also measures how
  // fast the link drains.
  std::size_t inFlight();
  std::size_t budget(long long frameNs) const;
  void measure(long long now, std::size_t held);

  DoorLink fds_;
  Kind outKind_ = Kind::Other;
  bool inIsSocket_ = false;
  bool gone_ = false;
  telnet::InputFilter telnetIn_;
  std::string out_;
  std::size_t outPos_ = 0;
  std::uint64_t sent_ = 0;

  // The drain measurement: when the system last held bytes, how many, and
  // how many had left it by then; the pace in bytes a second (0 unknown).
  long long sampleNs_ = 0;
  std::size_t sampleHeld_ = 0;
  std::uint64_t sampleLeft_ = 0;
  double rate_ = 0;
};

}  // namespace vorn
