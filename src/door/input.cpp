// The caller's input: what the link reads becomes keys for the program.
//
// The link (link.cpp) has already taken telnet's commands out and says
// where the caller's screen size changed; the bytes go to the key decoder
// in pieces, each piece at the screen size it was typed at. A CP437 client
// types CP437 bytes, which go in as their glyphs' UTF-8. Ctrl-C is
// Ctrl-Break at every moment (the charset probe, an effect, a key wait):
// the keys before it count, nothing after it does, and what follows is fed
// on only for the terminal's answers in it. Keys typed while the notice
// "screen too small" shows are dropped (the caller cannot see what they
// would do). Input is read only while there is room for it, so that a
// caller who types faster than the program reads is held back by the
// system's flow control.
#include <poll.h>

#include "door/door.h"
#include "page/cp437.h"

namespace vorn {

namespace {

// Ctrl-C as the caller's client sends it.
constexpr char kCtrlC = '\x03';

}  // namespace

bool DoorPlatform::inputRoom() const {
  return decoder_.keyCount() < kMaxWaitingKeys && link_.queued() < kMaxQueuedOut;
}

void DoorPlatform::breakCame() {
  break_ = true;
  // The answers to questions already out are still taken in (at the end);
  // nothing new is asked.
  pace_.stopAsking();
}

void DoorPlatform::takeData(const std::string& raw) {
  if (raw.empty()) return;
  std::string data;
  if (glyphs_ == GlyphEncoding::Cp437) {
    // A CP437 client types CP437 bytes; the decoder reads UTF-8, so each
    // byte above 127 goes in as its glyph's UTF-8 and comes out as itself.
    for (char c : raw) {
      const auto b = static_cast<std::uint8_t>(c);
      if (b < 0x80)
        data.push_back(c);
      else
        data += cp437::utf8(cp437::toUnicode(b));
    }
  } else {
    data = raw;
  }
  if (break_) {
    // Everything after Ctrl-C is dropped but the answers in it.
    const std::size_t keys = decoder_.keyCount();
    decoder_.feed(data);
    decoder_.keepKeys(keys);
    return;
  }
  const std::size_t ctrlC = data.find(kCtrlC);
  // Keys typed while the notice shows are dropped: the caller cannot see
  // what they would do. The answers to the door's questions count; so does
  // Ctrl-C. While the charset is asked for, the keys typed meanwhile wait.
  const bool blind = !probingCharset_ && screenTooSmall();
  const std::size_t before = decoder_.keyCount();
  if (ctrlC != std::string::npos) {
    decoder_.feed(std::string_view(data).substr(0, ctrlC));
    if (blind) decoder_.clear();
    breakCame();
    // The rest may hold answers too.
    const std::size_t keys = decoder_.keyCount();
    decoder_.feed(std::string_view(data).substr(ctrlC + 1));
    decoder_.keepKeys(keys);
  } else {
    decoder_.feed(data);
    if (blind) decoder_.clear();
  }
  if (probingCharset_) return;
  // Only what makes a key (or would, with the notice gone) counts as the
  // caller being there: bytes that decode to nothing do not hold off the
  // idle limit.
  const bool keys = break_ || decoder_.keyCount() > before || blind;
  if (!keys) return;
  // A key takes a warning down, and the call goes on.
  if (limits_.keyCame(monotonicNs()) && last_) dirty_ = true;
}

void DoorPlatform::readInput() {
  while (!link_.gone() && inputRoom()) {
    CallerLink::Input in;
    if (!link_.read(in)) return;
    // Keys count for the screen size they were typed at.
    std::size_t from = 0;
    for (const auto& r : in.sizes) {
      takeData(in.data.substr(from, r.offset - from));
      from = r.offset;
      renderer_.setTerminalSize(r.size.columns, r.size.rows);
      if (last_) dirty_ = true;
    }
    takeData(in.data.substr(from));
    // An answer counts for the moment it came.
    takeAnswers(monotonicNs());
    // More may wait; never block on it.
    pollfd p{link_.fds().inFd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return;
  }
}

}  // namespace vorn
