#include "door/telnet.h"

namespace vorn::telnet {

namespace {

// Longer subnegotiations than this are none the door needs: they are read
// to their end and dropped.
constexpr std::size_t kMaxSub = 64;

}  // namespace

std::string greeting() {
  return std::string{static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kEcho),
                     static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kSuppressGoAhead),
                     static_cast<char>(kIac), static_cast<char>(kDo),   static_cast<char>(kNaws)};
}

std::string escape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    out.push_back(c);
    if (static_cast<std::uint8_t>(c) == kIac) out.push_back(c);
  }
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

void InputFilter::endSubnegotiation() {
  if (!subOverflow_ && sub_.size() == 5 && static_cast<std::uint8_t>(sub_[0]) == kNaws) {
    auto at = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(sub_[i])); };
    const WindowSize s{at(1) * 256 + at(2), at(3) * 256 + at(4)};
    if (s.columns > 0 && s.rows > 0) {  // 0 means "not known"
      size_ = s;
      reports_.push_back(SizeReport{s, dataSince_});
    }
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
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac) {
          state_ = State::SubCommand;
        } else if (sub_.size() < kMaxSub) {
          sub_.push_back(ch);
        } else {
          subOverflow_ = true;
        }
        break;
      case State::SubCommand:
        if (b == kIac) {  // a doubled 255 inside the subnegotiation
          if (sub_.size() < kMaxSub)
            sub_.push_back(ch);
          else
            subOverflow_ = true;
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

std::vector<InputFilter::SizeReport> InputFilter::takeWindowSizes() {
  std::vector<SizeReport> r;
  r.swap(reports_);
  size_.reset();
  dataSince_ = 0;
  return r;
}

std::optional<WindowSize> InputFilter::takeWindowSize() {
  reports_.clear();
  dataSince_ = 0;
  std::optional<WindowSize> s = size_;
  size_.reset();
  return s;
}

}  // namespace vorn::telnet
