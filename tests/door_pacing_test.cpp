// The door over a link that takes its bytes slower than the effects make
// them: frames are merged, never cut, and the pauses keep their deadlines.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>

#include "door/door.h"
#include "page/cp437.h"
#include "platform/clock.h"

namespace vorn {
namespace {

constexpr int kFrames = 40;

// A full page of one glyph (a byte no escape sequence holds).
Display pageOf(std::uint8_t glyph) {
  Display d;
  d.fullScreen = true;
  d.shapeStart = 0x20;  // cursor hidden
  d.page.fill(Cell{glyph, 0x1e});
  return d;
}

// Runs 40 frames of 5 ms each over a link nobody reads, then reads what
// comes; the glyph of each frame counted where it went out.
void stalledRun(GlyphEncoding glyphs) {
  SCOPED_TRACE(glyphs == GlyphEncoding::Cp437 ? "cp437" : "utf8");
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

  std::string received;
  {
    DoorPlatform door(DoorLink{sv[0], sv[0], false}, glyphs, DoorLimits{});
    door.start();
    // 40 frames of 5 ms while nobody reads: the pauses must not wait for
    // the link (were each frame sent, they would wait for ever).
    for (int i = 0; i < kFrames; ++i) {
      door.present(pageOf(static_cast<std::uint8_t>(0xB0 + i)));
      door.pause(5);
    }
    std::thread reader([&] {
      char buf[4096];
      for (ssize_t n; (n = ::read(sv[1], buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
    });
    door.finish();
    ::shutdown(sv[0], SHUT_RDWR);
    reader.join();
  }
  ::close(sv[0]);
  ::close(sv[1]);

  std::map<std::uint8_t, int> counts;
  std::uint8_t previous = 0;
  bool inOrder = true;
  for (std::size_t i = 0; i < received.size(); ++i) {
    int found = -1;
    for (int g = 0; g < kFrames && found < 0; ++g) {
      const auto b = static_cast<std::uint8_t>(0xB0 + g);
      const std::string enc = glyphs == GlyphEncoding::Cp437 ? std::string(1, static_cast<char>(b))
                                                             : std::string(cp437::glyph(b));
      if (received.compare(i, enc.size(), enc) == 0) {
        found = g;
        i += enc.size() - 1;
      }
    }
    if (found < 0) continue;
    const auto b = static_cast<std::uint8_t>(0xB0 + found);
    if (b < previous) inOrder = false;
    previous = b;
    ++counts[b];
  }
  EXPECT_TRUE(inOrder);
  ASSERT_FALSE(counts.empty());
  EXPECT_LT(counts.size(), static_cast<std::size_t>(kFrames)) << "frames were merged";
  EXPECT_EQ(counts.rbegin()->first, 0xB0 + 39) << "the newest page arrives";
  for (auto [glyph, n] : counts) EXPECT_EQ(n, kCellCount) << "glyph " << int(glyph) << ": a frame cut short";
}

TEST(DoorPacing, AStalledLinkMergesFramesAndSendsEachWhole) {
  stalledRun(GlyphEncoding::Cp437);
  stalledRun(GlyphEncoding::Utf8);
}

// The one pacing rule both platforms keep: a run of pauses ends where the
// sum of its lengths says, whatever is done between them; a wait for keys
// or a run that fell far behind starts afresh from the clock.
TEST(DoorPacing, PausesInARowKeepTheirDeadlines) {
  PauseClock clock;
  const long long start = monotonicNs();
  long long last = 0;
  for (int i = 0; i < 5; ++i) {
    last = clock.next(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // drawing between the pauses
  }
  EXPECT_GE(last - start, 50 * kNsPerMs);
  EXPECT_LT(last - start, 55 * kNsPerMs) << "the drawing took nothing from the total";

  clock.breakRun();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const long long now = monotonicNs();
  const long long fresh = clock.next(10);
  EXPECT_GE(fresh - now, 10 * kNsPerMs);
  EXPECT_LT(fresh - now, 15 * kNsPerMs) << "after a wait for keys, from the clock";

  // Fallen more than 100 ms behind: from the clock too, not a hurry to catch up.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const long long late = monotonicNs();
  EXPECT_GE(clock.next(10) - late, 10 * kNsPerMs);
}

}  // namespace
}  // namespace vorn
