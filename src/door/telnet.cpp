#include "door/telnet.h"

namespace vorn::telnet {

namespace {

// Longer subnegotiations than this are none the door needs: they are read
// to their end and dropped, so a client that never ends one costs no memory.
constexpr std::size_t kMaxSub = 64;

void command(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(verb));
  out.push_back(static_cast<char>(option));
}

}  // namespace

std::string escape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    out.push_back(c);
    if (static_cast<std::uint8_t>(c) == kIac) out.push_back(c);
  }
  return out;
}

bool Options::acceptUs(std::uint8_t option) {
  // The door echoes what is typed and sends no go-aheads; its page is
  // 8-bit CP437 (or UTF-8), so a client that asks for a binary line gets it.
  return option == kEcho || option == kSuppressGoAhead || option == kBinary;
}

bool Options::acceptHim(std::uint8_t option) {
  return option == kNaws || option == kSuppressGoAhead || option == kBinary;
}

void Options::take(Q& q, bool& opposite, bool& refused, bool on, bool accept, std::uint8_t positive,
                   std::uint8_t negative, std::uint8_t option, std::string& replies) {
  if (on) {
    switch (q) {
      case Q::No:
        if (accept) {
          q = Q::Yes;
          command(replies, positive, option);
        } else if (!refused) {
          // Refused once; the same offer again changes nothing and is not
          // answered again.
          refused = true;
          command(replies, negative, option);
        }
        break;
      case Q::Yes: break;
      case Q::WantNo:
        if (opposite) {
          q = Q::Yes;
          opposite = false;
        } else {
          q = Q::No;  // a DONT answered by WILL: the peer is wrong, the option stays off
        }
        break;
      case Q::WantYes:
        if (opposite) {
          q = Q::WantNo;
          opposite = false;
          command(replies, negative, option);
        } else {
          q = Q::Yes;
        }
        break;
    }
  } else {
    switch (q) {
      case Q::No: break;
      case Q::Yes:
        q = Q::No;
        command(replies, negative, option);
        break;
      case Q::WantNo:
        if (opposite) {
          q = Q::WantYes;
          opposite = false;
          command(replies, positive, option);
        } else {
          q = Q::No;
        }
        break;
      case Q::WantYes:
        q = Q::No;
        opposite = false;
        break;
    }
  }
}

void Options::receive(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  Side& s = state_[option];
  switch (verb) {
    case kWill: take(s.him, s.himOpposite, s.himRefused, true, acceptHim(option), kDo, kDont, option, replies); break;
    case kWont: take(s.him, s.himOpposite, s.himRefused, false, false, kDo, kDont, option, replies); break;
    case kDo: take(s.us, s.usOpposite, s.usRefused, true, acceptUs(option), kWill, kWont, option, replies); break;
    case kDont: take(s.us, s.usOpposite, s.usRefused, false, false, kWill, kWont, option, replies); break;
    default: break;
  }
}

void Options::ask(bool usSide, std::uint8_t option, std::string& out) {
  Side& s = state_[option];
  Q& q = usSide ? s.us : s.him;
  if (q != Q::No) return;
  q = Q::WantYes;
  command(out, usSide ? kWill : kDo, option);
}

std::string Options::greeting() {
  std::string out;
  ask(true, kEcho, out);
  ask(true, kSuppressGoAhead, out);
  ask(false, kNaws, out);
  return out;
}

void InputFilter::dataByte(std::uint8_t b, std::string& data) {
  if (afterCr_) {
    afterCr_ = false;
    if (b == 0 || b == '\n') return;  // the second half of one Enter
  }
  data.push_back(static_cast<char>(b));
  ++dataSince_;
  if (b == '\r') afterCr_ = true;
}

void InputFilter::subByte(char ch) {
  if (sub_.size() < kMaxSub)
    sub_.push_back(ch);
  else
    subOverflow_ = true;
}

void InputFilter::endSubnegotiation() {
  if (!subOverflow_ && sub_.size() == 5 && static_cast<std::uint8_t>(sub_[0]) == kNaws) {
    auto at = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(sub_[i])); };
    const WindowSize s{at(1) * 256 + at(2), at(3) * 256 + at(4)};
    if (s.columns > 0 && s.rows > 0) reports_.push_back(SizeReport{s, dataSince_});  // 0 means "not known"
  }
  sub_.clear();
  subOverflow_ = false;
}

void InputFilter::feed(std::string_view in, std::string& data) {
  for (char ch : in) {
    const auto b = static_cast<std::uint8_t>(ch);
    switch (state_) {
      case State::Data:
        if (b == kIac)
          state_ = State::Command;
        else
          dataByte(b, data);
        break;
      case State::Command:
        if (b == kIac) {
          dataByte(b, data);
          state_ = State::Data;
        } else if (b >= kWill && b <= kDont) {
          command_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          sub_.clear();
          subOverflow_ = false;
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // a single command (NOP, GA, AYT, a stray SE, ...)
        }
        break;
      case State::Option:
        options_.receive(command_, b, replies_);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac)
          state_ = State::SubCommand;
        else
          subByte(ch);
        break;
      case State::SubCommand:
        if (b == kIac) {  // a doubled 255 inside the subnegotiation
          subByte(ch);
          state_ = State::Sub;
        } else if (b == kSe) {
          endSubnegotiation();
          state_ = State::Data;
        } else {
          // Not a proper end: the subnegotiation is abandoned and the
          // command read as it stands.
          sub_.clear();
          subOverflow_ = false;
          state_ = State::Command;
          feed(std::string_view(&ch, 1), data);
        }
        break;
    }
  }
}

std::string InputFilter::takeReplies() {
  std::string r;
  r.swap(replies_);
  return r;
}

std::vector<InputFilter::SizeReport> InputFilter::takeWindowSizes() {
  std::vector<SizeReport> r;
  r.swap(reports_);
  dataSince_ = 0;
  return r;
}

}  // namespace vorn::telnet
