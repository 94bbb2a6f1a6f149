// The clock the real platforms pace by, and the two rules they keep alike:
// pauses in a row keep to their deadlines, and a program that only asks
// for keys again and again is made to wait a little rather than spin.
#pragma once

#include <ctime>

namespace vorn {

// The monotonic clock in nanoseconds.
long long monotonicNs();
timespec toTimespec(long long ns);

inline constexpr long long kNsPerMs = 1000000LL;

// The deadlines of a run of pauses. Each pause ends a fixed time after the
// one before, so that drawing and sending between them takes nothing from
// the total; a run starts afresh after a wait for keys or once it has
// fallen more than a little behind the clock.
class PauseClock {
 public:
  // The absolute deadline (monotonic ns) of a pause of ms asked for at now.
  long long next(int ms, long long now);
  // The run of pauses is broken (a wait for keys came between).
  void breakRun() { running_ = false; }

 private:
  long long deadlineNs_ = 0;
  bool running_ = false;
};

// Asked again at once with nothing done in between, the program is only
// waiting for a key: the second ask waits a little.
class IdleSpinGuard {
 public:
  static constexpr int kWaitMs = 5;
  // How long this ask may wait for input (0 or kWaitMs).
  int waitMs() const { return asked_ ? kWaitMs : 0; }
  // The ask found nothing (true) or something (false).
  void found(bool nothing) { asked_ = nothing; }
  // Something else was done: the next ask does not wait.
  void reset() { asked_ = false; }

 private:
  bool asked_ = false;
};

}  // namespace vorn
