// The call's limits and their warnings, fed the time: when each warning
// comes and goes, what the row over the page says, and when a wait for a
// key must end.
#include <gtest/gtest.h>

#include <string>

#include "door/limits.h"
#include "platform/clock.h"

namespace vorn {
namespace {

constexpr long long kS = 1000 * kNsPerMs;

std::string row2(const Display& d) {
  std::string s;
  for (int x = 1; x <= kColumns; ++x) s.push_back(static_cast<char>(d.page.ch(x, 2)));
  return s;
}

TEST(CallLimits, WarningsComeAndGoAsTheirTimesCome) {
  DoorLimits l;
  l.idleMs = 90 * 1000;
  l.idleWarningMs = 30 * 1000;
  l.timeLeftMs = 180 * 1000;
  l.timeWarningMs = 60 * 1000;
  l.warningShownMs = 5 * 1000;
  CallLimits c(l, 0);
  using W = CallLimits::Warning;
  using Ch = CallLimits::Change;
  struct Step {
    long long atS;
    bool key;          // a key came at that moment (else the warnings are seen to)
    Ch change;         // what seeing to them changed
    W shown;           // the warning standing after the step
    long long nextS;   // when the next thing is due (-1: nothing)
  };
  const Step steps[] = {
      {0, false, Ch::None, W::None, 60},
      {59, false, Ch::None, W::None, 60},
      {60, false, Ch::Shown, W::Idle, 65},   // 30 s before the idle limit
      {62, true, Ch::None, W::None, 120},    // a key takes it down; the time warning next
      {65, false, Ch::None, W::None, 120},
      {120, false, Ch::Shown, W::Time, 125},  // 60 s before the time's end, once
      // The idle warning of the stretch since 62 s was due at 122 s: it
      // waited for the other one to go, and comes in its place.
      {125, false, Ch::Shown, W::Idle, 130},
      {130, false, Ch::Dropped, W::None, -1},  // once a stretch, the time's once: nothing more to come
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.atS);
    if (s.key) {
      EXPECT_TRUE(c.keyCame(s.atS * kS)) << "a warning was taken down";
    } else {
      EXPECT_EQ(c.service(s.atS * kS), s.change);
    }
    EXPECT_EQ(c.shown(), s.shown);
    EXPECT_EQ(c.nextNs(), s.nextS < 0 ? -1 : s.nextS * kS);
  }
  EXPECT_EQ(c.keyDeadlineNs(), 152 * kS) << "the idle limit comes before the time's end";
  EXPECT_FALSE(c.timeUp(179 * kS));
  EXPECT_TRUE(c.timeUp(180 * kS));
}

TEST(CallLimits, TheWarningStandsOnRowTwoOverThePage) {
  DoorLimits l;
  l.idleMs = 60 * 1000;
  l.idleWarningMs = 30 * 1000;
  l.timeLeftMs = 120 * 1000;
  l.timeWarningMs = 60 * 1000;
  Display page;
  page.page.fill(Cell{'#', 0x1f});
  CallLimits c(l, 0);
  EXPECT_EQ(row2(c.over(page, 0)), std::string(kColumns, '#')) << "no warning: the page as it is";
  ASSERT_EQ(c.service(30 * kS), CallLimits::Change::Shown);
  const std::string idle = "No key for a while: VORNAPP ends in 30 seconds !   [KICK A KEY]";
  EXPECT_EQ(row2(c.over(page, 30 * kS)), "# " + idle + std::string(kColumns - 3 - idle.size(), ' ') + "#");
  EXPECT_EQ(c.over(page, 30 * kS).page.attr(3, 2), 14) << "yellow on black";
  EXPECT_EQ(c.over(page, 30 * kS).page.ch(1, 3), '#') << "row 2 only";
  c.keyCame(31 * kS);
  ASSERT_EQ(c.service(60 * kS), CallLimits::Change::Shown);
  const std::string time = "Your time on the board ends in 59 seconds !  VORNAPP ends then.";
  EXPECT_EQ(row2(c.over(page, 61 * kS + kS / 2)).substr(2, time.size()), time) << "the seconds left, rounded up";
  EXPECT_NE(row2(c.over(page, 60 * kS)).find("ends in 1 minute !"), std::string::npos);
}

}  // namespace
}  // namespace vorn
