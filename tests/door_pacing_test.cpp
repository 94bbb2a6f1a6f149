// The door's pacing: over a link that takes its bytes slower than the
// effects make them frames are merged, never cut; the pauses keep their
// deadlines; and the pacing by the caller's answers, fed moments from
// tables (no socket, thread or clock), says when a frame goes, when to ask
// and how long the end waits.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <vector>
#include <string>
#include <thread>

#include "door/door.h"
#include "door/pacing.h"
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
  struct Step {
    long long askedMs;    // when the pause is asked for
    bool breakRun;        // a wait for keys came before it
    long long deadlineMs; // when it ends
  };
  const Step steps[] = {
      {0, false, 10},   {13, false, 20}, {23, false, 30},  // drawing between them takes nothing
      {36, false, 40},  {49, false, 50},
      {70, true, 80},                                      // after a wait for keys, from the clock
      {230, false, 240},                                   // fallen 150 ms behind: from the clock
      {245, false, 250},
  };
  PauseClock clock;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.askedMs);
    if (s.breakRun) clock.breakRun();
    EXPECT_EQ(clock.next(10, s.askedMs * kNsPerMs), s.deadlineMs * kNsPerMs);
  }
}

// ------------------------------------------------------ by the caller's answers
//
// The pacing as the door feeds it: a table of moments and what happens at
// each (a frame handed to the link, the caller's answer, a look at the
// clock, the question whether the newest frame may go), with what the
// pacing then says. Requests go out as the door sends them: behind a frame
// when one is due, and when the pacing asks for one.

constexpr std::uint64_t kRequestBytes = 4;  // "ESC [ 6 n"
constexpr long long kFrameNs = 10 * kNsPerMs;

enum class Event { Frame, Answer, Tick, Room, StopAsking };

struct PaceStep {
  long long ms;
  Event event;
  std::uint64_t bytes = 0;                  // a frame's
  std::optional<bool> send{};               // Room: the newest frame may go
  std::optional<CallerPace::Answers> answers{};  // what the answers show after the step
  std::optional<bool> requestOut{};         // a request waits for its answer after the step
  std::optional<long long> wakeMs{};        // when the pacing wants to look again after it
};

// Drives the pacing through the steps; requests counts every request sent.
struct PaceDriver {
  CallerPace pace{0};
  std::uint64_t total = 0;
  int requests = 0;

  void ask(long long now) {
    total += kRequestBytes;
    ++requests;
    pace.requestSent(now, total);
  }
  void run(const std::vector<PaceStep>& steps) {
    for (const PaceStep& s : steps) {
      SCOPED_TRACE(testing::Message() << "at " << s.ms << " ms");
      const long long now = s.ms * kNsPerMs;
      switch (s.event) {
        case Event::Frame:
          total += s.bytes;
          pace.frameSent(now);
          if (pace.requestDue(now)) ask(now);
          break;
        case Event::Answer:
          if (pace.answerCame(now, total)) ask(now);
          break;
        case Event::Tick: pace.checkLost(now); break;
        case Event::Room: {
          const CallerPace::Room r = pace.room(now, total, kFrameNs);
          if (r.ask) ask(now);
          if (s.send) {
            EXPECT_EQ(r.send, *s.send);
          }
          break;
        }
        case Event::StopAsking: pace.stopAsking(); break;
      }
      if (s.answers) {
        EXPECT_EQ(pace.answers(), *s.answers);
      }
      if (s.requestOut) {
        EXPECT_EQ(pace.requestOut(), *s.requestOut);
      }
      if (s.wakeMs) {
        EXPECT_EQ(pace.wakeNs(now, total), *s.wakeMs < 0 ? -1 : *s.wakeMs * kNsPerMs);
      }
    }
  }
};

using A = CallerPace::Answers;

// A caller that never answers is asked once: the link alone says when a
// frame goes, and after the first request's time nothing is asked again
// (at the end nothing is waited for).
TEST(CallerPace, ACallerThatNeverAnswersIsAskedOnce) {
  PaceDriver d;
  d.run({
      {0, Event::Frame, 100, {}, A::Unknown, true, 1500},  // looked at again when it counts as lost
      {10, Event::Room, 0, true},
      {20, Event::Frame, 100, {}, {}, true},
      {1499, Event::Tick, 0, {}, A::Unknown, true},
      {1500, Event::Tick, 0, {}, A::Never, false, -1},
      {1600, Event::Frame, 3000, {}, A::Never, false},
      {1610, Event::Room, 0, true},
  });
  EXPECT_EQ(d.requests, 1);
  EXPECT_EQ(d.pace.lastAnswersWaitNs(d.total), 0);
}

// The first request behind a large page is given the time the page takes on
// a slow line, three times over, before it counts as lost.
TEST(CallerPace, TheFirstRequestWaitsAsLongAsASlowLineTakes) {
  PaceDriver d;
  d.run({
      {0, Event::Frame, 2396},  // with its request 2400 bytes: 10 s at 2400 bit/s
      {29999, Event::Tick, 0, {}, A::Unknown, true},
      {30000, Event::Tick, 0, {}, A::Never, false},
  });
}

// A caller at 9600 bit/s behind its own buffers, 20 ms away: a small page
// measures the round trip, a large one its pace; then a frame waits while
// the caller has more than about a frame time of bytes to show, goes once
// the answer says they are shown, and never waits longer than its bound.
TEST(CallerPace, ACallerThatAnswersHoldsFramesWhileItIsBehind) {
  PaceDriver d;
  d.run({
      {0, Event::Frame, 10, {}, A::Unknown, true},
      {20, Event::Answer, 0, {}, A::Given, false},
      {30, Event::Room, 0, true},                  // it keeps up, its pace not known: the link decides
      {100, Event::Frame, 960, {}, {}, true},
      {1120, Event::Answer, 0, {}, A::Given, false},
  });
  EXPECT_NEAR(d.pace.callerRate(), 964, 10) << "bytes a second the caller shows";
  EXPECT_EQ(d.pace.roundTripNs(), 20 * kNsPerMs);
  d.run({
      {1200, Event::Frame, 960, {}, {}, true},
      {1210, Event::Room, 0, false},               // 964 bytes behind: held
      {1500, Event::Room, 0, false},
      {2180, Event::Answer, 0, {}, A::Given, false},
      {2181, Event::Room, 0, true},                // all shown: it goes
      {2200, Event::Frame, 960, {}, {}, true},
      {2210, Event::Room, 0, false, {}, {}, 4210},  // the hold's end comes before the request's loss
      {4209, Event::Room, 0, false},
      {4210, Event::Room, 0, true},                // held 2 s without an answer: it goes all the same
  });
  EXPECT_EQ(d.requests, 4);
}

// Requests after the first are given up only after a long time, and the
// caller is taken for one that does not answer after three in a row.
TEST(CallerPace, ThreeLostRequestsInARowEndTheAsking) {
  PaceDriver d;
  d.run({
      {0, Event::Frame, 10, {}, A::Unknown, true},
      {20, Event::Answer, 0, {}, A::Given, false},
      {100, Event::Frame, 10, {}, {}, true},
      {3099, Event::Tick, 0, {}, A::Given, true},
      {3100, Event::Tick, 0, {}, A::Given, false},
      {3200, Event::Frame, 10, {}, {}, true},
      {6200, Event::Tick, 0, {}, A::Given, false},
      {6300, Event::Frame, 10, {}, {}, true},
      // The bytes before it grow: 42 unconfirmed at the slowest line's pace, three times over.
      {10519, Event::Tick, 0, {}, A::Given, true},
      {10520, Event::Tick, 0, {}, A::Never, false},
      {10600, Event::Frame, 10, {}, A::Never, false},
  });
  EXPECT_EQ(d.requests, 4);
}

// Once the program has ended or Ctrl-C has come nothing is asked, and an
// answer that comes then asks for nothing more; the answers still out are
// waited for at the end.
TEST(CallerPace, AfterTheEndNothingIsAskedAndTheLastAnswersAreAwaited) {
  PaceDriver d;
  d.run({
      {0, Event::Frame, 10, {}, A::Unknown, true},
      {20, Event::Answer, 0, {}, A::Given, false},
      {100, Event::Frame, 10, {}, {}, true},
      {105, Event::StopAsking, 0, {}, A::Never, true},
      {110, Event::Frame, 10, {}, {}, true},
      {120, Event::Answer, 0, {}, A::Never, false},
      {130, Event::Frame, 10, {}, A::Never, false},
  });
  EXPECT_EQ(d.requests, 2);
  EXPECT_GT(d.pace.lastAnswersWaitNs(d.total), 0);
}

// How long the end waits for the answers still out: the bytes before them
// at the caller's pace twice over, then four of the longest round trips
// seen, those bounded to half a second and two.
TEST(CallerPace, TheLastAnswersAreWaitedForAFewRoundTripsWithinBounds) {
  struct Case {
    long long lateMs;           // how late the first answer comes
    long long expectedWaitMs;   // with nothing left to show
    long long moreMs;           // with 240 bytes more: at 2400 bit/s while the pace is not
                                // known, else at the pace the late answer made (bounded at 10 s)
  };
  for (const Case& c : {Case{20, 500, 2000}, Case{300, 1200, 2000}, Case{800, 2000, 10000}, Case{1500, 2000, 10000}}) {
    SCOPED_TRACE(c.lateMs);
    PaceDriver d;
    d.run({{0, Event::Frame, 10}, {c.lateMs, Event::Answer}});
    EXPECT_EQ(d.pace.lastAnswersWaitNs(d.total), c.expectedWaitMs * kNsPerMs);
    // Bytes the caller has still to show add their time.
    d.total += 240;
    EXPECT_EQ(d.pace.lastAnswersWaitNs(d.total), (c.expectedWaitMs + c.moreMs) * kNsPerMs);
  }
}

// In an effect, a page that takes the caller longer than 300 ms and than
// half the time the effect has run waits (weighed again at most every
// frame time, and once the effect has run twice the page's time); waiting
// for a key, every page goes.
TEST(CallerPace, InAnEffectACostlyPageWaits) {
  PaceDriver d;
  d.run({
      {0, Event::Frame, 10},
      {20, Event::Answer},
      {100, Event::Frame, 960},
      {1120, Event::Answer},
  });
  ASSERT_GT(d.pace.callerRate(), 0);
  const double rate = d.pace.callerRate();
  const auto bytesFor = [rate](long long ms) { return static_cast<std::uint64_t>(rate * ms / 1000); };
  d.pace.keyLookBegins(2000 * kNsPerMs);
  EXPECT_FALSE(d.pace.weighsFrames()) << "waiting for a key";
  d.pace.keyLookEnds(2000 * kNsPerMs);
  EXPECT_TRUE(d.pace.pagePresented()) << "the effect's first page";
  EXPECT_TRUE(d.pace.firstPageOwed());
  EXPECT_TRUE(d.pace.weighsFrames());
  struct Case {
    long long atMs;      // since the effect began
    long long costMs;    // the page's time at the caller's pace
    bool goes;
  };
  for (const Case& c : {Case{50, 290, true}, Case{50, 320, false}, Case{1000, 490, true}, Case{1000, 520, false},
                        Case{3000, 1490, true}}) {
    SCOPED_TRACE(testing::Message() << c.atMs << " ms in, " << c.costMs << " ms");
    EXPECT_EQ(d.pace.affordable((2000 + c.atMs) * kNsPerMs, bytesFor(c.costMs)), c.goes);
  }
  // Held at 100 ms in, a 1000 ms page is weighed again one frame time later.
  const long long now = 2100 * kNsPerMs;
  d.pace.holdFrame(now, bytesFor(1000), kFrameNs);
  EXPECT_TRUE(d.pace.weighLater(now + kFrameNs - 1));
  EXPECT_FALSE(d.pace.weighLater(now + kFrameNs));
  d.pace.frameGoes();
  EXPECT_FALSE(d.pace.weighLater(now));
  d.pace.frameSent(now);
  EXPECT_FALSE(d.pace.firstPageOwed());
}

}  // namespace
}  // namespace vorn
