// The telnet protocol on a caller's connection: commands taken out of the
// input, the options negotiated, the window size the client reports, byte
// 255 doubled on output.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::telnet {

inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                              kSe = 240;
inline constexpr std::uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kNaws = 31;

// Output bytes for the wire: every 255 doubled.
std::string escape(std::string_view bytes);

struct WindowSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const WindowSize&) const = default;
};

// The options of both sides, kept as RFC 1143 (the "Q method") says, so
// that two peers never answer each other in a loop. The door echoes and
// sends no go-aheads (ECHO and SGA on its side), wants the window size
// (NAWS on the client's side), takes SGA and BINARY from a client that
// offers them, and refuses every other option once: a peer that keeps
// offering what was refused hears nothing more.
class Options {
 public:
  // What the door asks for at the start: WILL ECHO, WILL SGA, DO NAWS.
  std::string greeting();
  // A WILL, WONT, DO or DONT from the client; the answer, if any, is
  // appended to replies.
  void receive(std::uint8_t command, std::uint8_t option, std::string& replies);

 private:
  enum class Q : std::uint8_t { No, Yes, WantNo, WantYes };
  struct Side {
    Q us = Q::No, him = Q::No;
    bool usOpposite = false, himOpposite = false;  // the queue bit of each side
    bool usRefused = false, himRefused = false;    // a refusal was sent already
  };
  // One side's state machine for a request that this side turn on (true)
  // or off; positive and negative are the commands that answer yes and no.
  static void take(Q& q, bool& opposite, bool& refused, bool on, bool accept, std::uint8_t positive,
                   std::uint8_t negative, std::uint8_t option, std::string& replies);
  static bool acceptUs(std::uint8_t option);
  static bool acceptHim(std::uint8_t option);
  void ask(bool usSide, std::uint8_t option, std::string& out);

  std::array<Side, 256> state_{};
};

// Takes the data out of what the client sends, in pieces cut anywhere:
// WILL/WONT/DO/DONT with their option (answered through Options),
// subnegotiations (SB ... IAC SE) and the single commands are removed, IAC
// IAC is the byte 255, and CR NUL and CR LF are one CR. A NAWS
// subnegotiation reports the window size. No byte of a command is ever
// data, however the stream is cut.
class InputFilter {
 public:
  // The negotiation the door opens with.
  std::string greeting() { return options_.greeting(); }

  // Appends the data bytes of `in` to `data`.
  void feed(std::string_view in, std::string& data);
  // The answers to the client's option commands since the last call.
  std::string takeReplies();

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
  void subByte(char ch);

  State state_ = State::Data;
  std::uint8_t command_ = 0;  // the WILL/WONT/DO/DONT whose option comes next
  bool afterCr_ = false;
  std::string sub_;  // the subnegotiation so far (its option first), capped
  bool subOverflow_ = false;
  Options options_;
  std::string replies_;
  std::vector<SizeReport> reports_;
  std::size_t dataSince_ = 0;  // data bytes since the last takeWindowSizes
};

}  // namespace vorn::telnet
