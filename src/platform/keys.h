// Turns the bytes a terminal sends for keys into the PC keyboard's byte
// stream: plain characters as CP437 bytes, keys without a character as 0
// followed by the PC scan code (scan:: in platform.h).
//
// Enter comes as CR, as CR NUL or CR LF (a telnet client, a board passing
// its caller's bytes on), or as a lone LF (a terminal still in its cooked
// mode); each is one Enter, a pair split over two reads included. NUL is
// never a key. Backspace comes as 7F from most terminals and as 08 from BBS
// clients, which send 7F for Delete: from a BBS caller, once an 08 has
// come, 7F is Delete, and from a client that has answered the device
// attributes request as CTerm (SyncTERM), 7F is Delete from the first key.
// A local terminal sends Delete as its own sequence, so there Ctrl-H (08)
// and 7F both stay Backspace.
//
// A control sequence never becomes typing: after "Esc [" every parameter
// byte (0x30-0x3F) and intermediate byte (0x20-0x2F) belongs to it, in any
// order, up to its final byte (0x40-0x7E) or the bound kMaxSequence. What
// is not a key of the table is dropped whole; a byte of no sequence (a
// control byte, a character above 127) breaks it off and is read anew.
// The terminal's answers are events of the same stream: a "CSI row ; col R"
// while a cursor position request is out is its answer (with none out,
// "CSI 1 ; m R" is F3 with modifiers, as xterm sends it), and a device
// attributes answer ("CSI ? ... c", "CSI = ... c") is noted, never a key.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/sequences.h"

namespace vorn {

// One key of the decoding table: the canonical form of a sequence, without
// its Esc and without modifier parameters ("[A", "OP", "[5~", "[[A"), and
// what it delivers.
struct KeyForm {
  const char* form;
  std::uint8_t scanCode;  // nonzero: 0 and this scan code
  std::uint8_t ch;        // otherwise this character byte
};

struct CursorReport {
  int row = 0;
  int col = 0;
};

class KeyDecoder {
 public:
  // Whose keys these are: a BBS caller's client, whose 7F may be Delete, or
  // a local terminal's.
  enum class Sender { Caller, LocalTerminal };
  explicit KeyDecoder(Sender sender = Sender::Caller) : sender_(sender) {}

  // The longest escape sequence read as a whole; a longer one (no key is
  // that long) is dropped up to and including its final byte, so that no
  // input keeps more than this many bytes waiting.
  static constexpr std::size_t kMaxSequence = 32;

  // Takes the next bytes from the terminal and decodes what is complete.
  void feed(std::string_view bytes);

  bool hasKey() const { return !keys_.empty(); }
  // The next key byte; call only when hasKey().
  std::uint8_t nextKey();
  std::size_t keyCount() const { return keys_.size(); }

  // Bytes that may still become an escape sequence wait for more: after
  // the Esc delay without more bytes, call timeOut().
  bool waitsForMore() const { return discarding_ || (!pending_.empty() && pending_[0] == seq::kEscape); }
  // The waiting bytes are all there is: a lone Esc is the Esc key, Esc and a
  // letter is Alt with that letter, anything else is dropped.
  void timeOut();
  // Bytes held back until more come (never more than kMaxSequence).
  std::size_t pendingBytes() const { return pending_.size(); }

  // The terminal's bytes of the keys not taken yet and of what waits, as
  // they came: what to give back to the terminal for whatever reads next.
  std::string unreadBytes() const;

  // Drops every decoded key and every waiting byte.
  void clear();
  // Drops the decoded keys after the first n (the waiting bytes stay).
  void keepKeys(std::size_t n);

  // One more cursor position request is on its way to the terminal: the
  // next "CSI row ; col R" not yet spoken for is its answer, not a key,
  // whenever it comes. Each request swallows one answer; cursorReport() is
  // the newest answer since this call.
  void expectCursorReport() {
    ++expectedReports_;
    report_.reset();
  }
  std::optional<CursorReport> cursorReport() const { return report_; }
  // Answers still to come, and answers taken so far: the answer to the
  // n-th request (counting from 0) is in once reportsTaken() > n.
  std::size_t expectedReports() const { return expectedReports_; }
  std::uint64_t reportsTaken() const { return reportsTaken_; }

  // The parameters of the newest device attributes answer, with their
  // leading "?", "=" or ">" ("=67;84;101;114;109;1;332" from SyncTERM).
  std::optional<std::string> deviceAttributes() const { return deviceAttributes_; }

 private:
  void decode();
  // Length of the sequence at the start of pending_ (0: incomplete), with
  // what it delivers appended to keys_.
  std::size_t escape(std::string_view s);
  std::size_t csi(std::string_view s, std::size_t start);
  // The end of the run of bytes that `in` takes from j: the index of the
  // first byte outside it, 0 while the run is still open, kTooLong (with
  // discarding_ set) when it reaches kMaxSequence.
  static constexpr std::size_t kTooLong = static_cast<std::size_t>(-1);
  std::size_t runEnd(std::string_view s, std::size_t j, bool (*in)(unsigned char));
  void attribute(std::size_t firstKey, std::string_view bytes);
  void deliver(const std::string& form);
  // rxvt's Shift form of a "CSI n ~" key, sent as "CSI n $".
  void deliverRxvtShift(std::string_view params);
  void extended(std::uint8_t scanCode);
  void plain(std::uint8_t byte);

  Sender sender_;
  std::string pending_;
  std::deque<std::uint8_t> keys_;
  // The terminal's bytes each key came from (on its first byte), in step with keys_.
  std::deque<std::string> sources_;
  bool discarding_ = false;  // within an over-long sequence
  bool afterCr_ = false;     // the last byte was a CR: an LF or NUL now belongs to it
  bool backspaceIs08_ = false;  // an 08 or a CTerm answer has come: the sender's 7F is Delete
  std::size_t expectedReports_ = 0;
  std::uint64_t reportsTaken_ = 0;
  std::optional<CursorReport> report_;
  std::optional<std::string> deviceAttributes_;
};

// The Esc delay in milliseconds: ESCDELAY from the environment as ncurses
// reads it, otherwise 25.
int escDelayMs();

}  // namespace vorn
