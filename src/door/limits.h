// The call's limits and their warnings: the idle limit (no key for so long
// while the program waits for one) and the caller's time on the board,
// each announced a while before it ends the door by a line on the menu
// row that stands a few seconds. Pure: fed the time of every key and of
// every look, it says when the next thing is due and what the page shows
// over the program's own.
//
// How: the warnings are two deadlines, each taken from its limit minus its
// lead; the time warning comes once a call, the idle warning once for each
// stretch without a key (not over the time warning). A key takes a
// warning down. The overlay blanks columns 2-79 of row 2 and writes the
// text from column 3, as the program's own messages on that row stand.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vorn {

struct DoorLimits {
  long long idleMs = 10LL * 60 * 1000;  // no key for this long while waiting for one ends the door
  long long timeLeftMs = -1;            // the caller's time on the board; -1 unlimited
  // How long before each limit the caller is warned (0: never). The idle
  // warning comes only when the idle time is longer than its lead.
  long long idleWarningMs = 30 * 1000;
  long long timeWarningMs = 60 * 1000;
  long long warningShownMs = 5 * 1000;  // the warning's line stands this long
};

class CallLimits {
 public:
  enum class Warning { None, Idle, Time };
  // What service() changed on the caller's screen.
  enum class Change { None, Shown, Dropped };

  CallLimits(const DoorLimits& limits, long long startNs)
      : limits_(limits), startNs_(startNs), lastKeyNs_(startNs) {}

  const DoorLimits& limits() const { return limits_; }
  // A key came (or the caller did something that counts as one): true when
  // a warning was taken down by it.
  bool keyCame(long long now);
  // A key was taken by the program.
  void keyTaken(long long now) { lastKeyNs_ = now; }
  long long lastKeyNs() const { return lastKeyNs_; }

  // When a wait for a key has to end (the idle limit or the time's end).
  long long keyDeadlineNs() const;
  bool timeUp(long long now) const;

  // Shows or takes down the warnings as their times come.
  Change service(long long now);
  // The next time service() has something to do (-1: nothing).
  long long nextNs() const;
  Warning shown() const { return warning_; }
  // Takes a warning down (at the end: the true page, not a warning over it).
  void drop() { warning_ = Warning::None; }

  // The page with the warning that stands over it, if one does.
  Display over(const Display& d, long long now) const;

 private:
  long long timeWarningAt() const;
  long long idleWarningAt() const;

  DoorLimits limits_;
  long long startNs_;
  long long lastKeyNs_;
  Warning warning_ = Warning::None;
  long long warningUntilNs_ = 0;
  bool timeWarned_ = false;
  long long idleWarnedAt_ = -1;  // lastKeyNs_ when the idle warning last stood
};

}  // namespace vorn
