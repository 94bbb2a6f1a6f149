// The telnet protocol on a caller's connection: commands taken out of the
// input, the window size the client reports, byte 255 doubled on output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::telnet {

inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                              kSe = 240;
inline constexpr std::uint8_t kEcho = 1, kSuppressGoAhead = 3, kNaws = 31;

// What the door says when it starts: it echoes, it sends no go-aheads, and
// it wants to know the window size.
std::string greeting();

// Output bytes for the wire: every 255 doubled.
std::string escape(std::string_view bytes);

struct WindowSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const WindowSize&) const = default;
};

// Takes the data out of what the client sends, in pieces cut anywhere:
// WILL/WONT/DO/DONT with their option, subnegotiations (SB ... IAC SE) and
// the single commands are removed, IAC IAC is the byte 255, and CR NUL and
// CR LF are one CR. A NAWS subnegotiation reports the window size.
class InputFilter {
 public:
  // Appends the data bytes of `in` to `data`.
  void feed(std::string_view in, std::string& data);
  // The newest window size reported since the last call, if any.
  std::optional<WindowSize> takeWindowSize();

  // Each window size reported since the last call, with how many data
  // bytes of the feeds came before it (counted from that call).
  struct SizeReport {
    WindowSize size;
    std::size_t offset;
  };
  std::vector<SizeReport> takeWindowSizes();

 private:
  enum class State { Data, Command, Option, Sub, SubCommand };
  void dataByte(std::uint8_t b, std::string& data);
  void endSubnegotiation();

  State state_ = State::Data;
  bool afterCr_ = false;
  std::string sub_;  // the subnegotiation so far (its option first), capped
  bool subOverflow_ = false;
  std::optional<WindowSize> size_;
  std::vector<SizeReport> reports_;
  std::size_t dataSince_ = 0;  // data bytes since the last takeWindowSizes
};

}  // namespace vorn::telnet
