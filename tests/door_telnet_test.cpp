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

}  // namespace
}  // namespace vorn::telnet
