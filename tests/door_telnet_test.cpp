// The telnet filter on the caller's input, fed in pieces cut anywhere.
#include <gtest/gtest.h>

#include <string>

#include "door/telnet.h"

namespace vorn::telnet {
namespace {

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

const std::string kIacS(1, '\xff');

// What the filter makes of the stream when it comes in the given cuts.
std::string filtered(const std::string& stream, const std::vector<std::size_t>& cuts, InputFilter& f) {
  std::string data;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    f.feed(std::string_view(stream).substr(from, cut - from), data);
    from = cut;
  }
  f.feed(std::string_view(stream).substr(from), data);
  return data;
}

// A session's keys with every kind of command among them.
const std::string kStream = "y" + bytes({255, 253, 1}) + "\r" + bytes({0}) + bytes({255, 251, 31}) +
                            bytes({255, 250, 31, 0, 132, 0, 43, 255, 240}) + "Zeb" + bytes({255, 255}) + "Q" +
                            bytes({255, 241}) + "\r\n" + bytes({255, 250, 24, 0}) + "xterm" + bytes({255, 240}) +
                            bytes({255, 250, 31, 1, 255, 255, 0, 50, 255, 240}) + "a\nb" + bytes({255, 254, 34}) +
                            "\r" + bytes({255, 241}) + bytes({0}) + "\r" + "\r" + "c";
const std::string kData = "y\rZeb" + bytes({255}) + "Q\ra\nb\r\r\rc";

TEST(DoorTelnet, CommandsRemovedAtEveryCutOfTheStream) {
  {
    InputFilter f;
    EXPECT_EQ(filtered(kStream, {}, f), kData);
  }
  for (std::size_t cut = 1; cut < kStream.size(); ++cut) {
    InputFilter f;
    EXPECT_EQ(filtered(kStream, {cut}, f), kData) << "cut at " << cut;
  }
  // Every byte on its own.
  InputFilter f;
  std::vector<std::size_t> all;
  for (std::size_t i = 1; i < kStream.size(); ++i) all.push_back(i);
  EXPECT_EQ(filtered(kStream, all, f), kData);
  // The last NAWS: 1*256+255 columns (the doubled 255), 50 rows.
  const auto sizes = f.takeWindowSizes();
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().size, (WindowSize{511, 50}));
  EXPECT_TRUE(f.takeWindowSizes().empty()) << "told once";
}

TEST(DoorTelnet, WindowSizeFromNaws) {
  InputFilter f;
  std::string data;
  f.feed(bytes({255, 250, 31, 0, 80, 0, 25, 255, 240}), data);
  const auto first = f.takeWindowSizes();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].size, (WindowSize{80, 25}));
  // A size of 0 means "not known"; a short or overlong subnegotiation is none.
  f.feed(bytes({255, 250, 31, 0, 0, 0, 0, 255, 240}), data);
  f.feed(bytes({255, 250, 31, 0, 80, 255, 240}), data);
  std::string longSub = bytes({255, 250, 31});
  longSub += std::string(200, 'x');
  longSub += bytes({255, 240});
  f.feed(longSub, data);
  EXPECT_TRUE(f.takeWindowSizes().empty());
  EXPECT_EQ(data, "");
  // A subnegotiation broken off by another command: that command is read.
  f.feed(bytes({255, 250, 31, 0, 255, 253, 1}) + "k", data);
  EXPECT_EQ(data, "k");
}

TEST(DoorTelnet, EachSizeReportSaysWhereInTheDataItCame) {
  InputFilter f;
  std::string data;
  f.feed("ab" + bytes({255, 250, 31, 0, 60, 0, 20, 255, 240}) + "c", data);
  f.feed(bytes({255, 250, 31}), data);
  f.feed(bytes({0, 80, 0, 25, 255, 240}) + "de", data);
  EXPECT_EQ(data, "abcde");
  const auto r = f.takeWindowSizes();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].size, (WindowSize{60, 20}));
  EXPECT_EQ(r[0].offset, 2u);
  EXPECT_EQ(r[1].size, (WindowSize{80, 25}));
  EXPECT_EQ(r[1].offset, 3u);
  data.clear();
  f.feed("x" + bytes({255, 250, 31, 0, 90, 0, 30, 255, 240}), data);
  const auto next = f.takeWindowSizes();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].offset, 1u) << "counted from the last call";
}

TEST(DoorTelnet, OutputDoublesEvery255AndTheGreetingAsksForTheSize) {
  EXPECT_EQ(escape(bytes({65, 255, 66, 255, 255})), bytes({65, 255, 255, 66, 255, 255, 255, 255}));
  EXPECT_EQ(escape("plain"), "plain");
  EXPECT_EQ(InputFilter().greeting(), bytes({255, 251, 1, 255, 251, 3, 255, 253, 31}));
}


// A telnet peer as real clients are: it answers the door's greeting and
// offers and asks for options of its own, some of them again and again.
// What the door answers, command by command.
std::string answers(InputFilter& f, const std::string& fromPeer) {
  std::string data;
  f.feed(fromPeer, data);
  EXPECT_EQ(data, "") << "no byte of a command is data";
  return f.takeReplies();
}

constexpr int kTtype = 24, kLinemode = 34, kNewEnviron = 39, kStatus = 5;

TEST(DoorTelnet, OptionsNotUsedAreRefusedOnceAndNeverLoop) {
  InputFilter f;
  ASSERT_EQ(f.greeting(), bytes({255, 251, 1, 255, 251, 3, 255, 253, 31}));
  // As Debian's telnet answers the greeting, with its own offers besides.
  EXPECT_EQ(answers(f, bytes({255, 253, 1, 255, 253, 3, 255, 251, 31})), "") << "answers to our asks need none";
  struct Case {
    const char* what;
    std::string offer;
    std::string refusal;
  };
  const Case cases[] = {
      {"WILL TTYPE", bytes({255, 251, kTtype}), bytes({255, 254, kTtype})},
      {"WILL LINEMODE", bytes({255, 251, kLinemode}), bytes({255, 254, kLinemode})},
      {"WILL NEW-ENVIRON", bytes({255, 251, kNewEnviron}), bytes({255, 254, kNewEnviron})},
      {"DO STATUS", bytes({255, 253, kStatus}), bytes({255, 252, kStatus})},
      {"DO TTYPE", bytes({255, 253, kTtype}), bytes({255, 252, kTtype})},
      {"DO NAWS (the client's side only)", bytes({255, 253, 31}), bytes({255, 252, 31})},
      {"WILL ECHO (the door echoes)", bytes({255, 251, 1}), bytes({255, 254, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(answers(f, c.offer), c.refusal);
    // A peer that offers again and again is not answered again.
    std::string again;
    for (int i = 0; i < 100; ++i) again += c.offer;
    EXPECT_EQ(answers(f, again), "") << "refused once, never again";
  }
  // The door's own ECHO, SGA and the client's NAWS are on still: turned
  // off, each is acknowledged.
  EXPECT_EQ(answers(f, bytes({255, 254, 1, 255, 254, 3, 255, 252, 31})), bytes({255, 252, 1, 255, 252, 3, 255, 254, 31}));
}

TEST(DoorTelnet, AcknowledgementsAndStateChangesFollowTheQMethod) {
  InputFilter f;
  f.greeting();
  // The client refuses NAWS: the door's ask is answered, nothing is sent back.
  EXPECT_EQ(answers(f, bytes({255, 252, 31})), "");
  // A later offer of it is taken.
  EXPECT_EQ(answers(f, bytes({255, 251, 31})), bytes({255, 253, 31}));
  EXPECT_EQ(answers(f, bytes({255, 251, 31})), "") << "already on";
  // The client turns SGA off for the door and on again: each change is
  // acknowledged once.
  EXPECT_EQ(answers(f, bytes({255, 253, 3})), "");
  EXPECT_EQ(answers(f, bytes({255, 254, 3})), bytes({255, 252, 3}));
  EXPECT_EQ(answers(f, bytes({255, 254, 3})), "") << "already off";
  EXPECT_EQ(answers(f, bytes({255, 253, 3})), bytes({255, 251, 3}));
  // SGA and BINARY offered by the client are taken; WONT for what is off
  // says nothing.
  EXPECT_EQ(answers(f, bytes({255, 251, 3})), bytes({255, 253, 3}));
  EXPECT_EQ(answers(f, bytes({255, 251, 0, 255, 253, 0})), bytes({255, 253, 0, 255, 251, 0}));
  EXPECT_EQ(answers(f, bytes({255, 252, kTtype, 255, 254, kStatus})), "");
}

// Two filters wired back to back answer each other until nothing more is
// said: a few rounds at most, whatever one of them opens with.
TEST(DoorTelnet, TwoPeersNeverLoop) {
  InputFilter door, peer;
  std::string toPeer = door.greeting();
  std::string toDoor = bytes({255, 251, kTtype, 255, 251, 1, 255, 253, kStatus, 255, 254, 1});
  int rounds = 0;
  while ((!toPeer.empty() || !toDoor.empty()) && rounds < 10) {
    std::string data;
    peer.feed(toPeer, data);
    door.feed(toDoor, data);
    EXPECT_EQ(data, "");
    toPeer = door.takeReplies();
    toDoor = peer.takeReplies();
    ++rounds;
  }
  EXPECT_LT(rounds, 10) << "the negotiation came to rest";
}

}  // namespace
}  // namespace vorn::telnet
