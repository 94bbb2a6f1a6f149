#include "platform/clock.h"

namespace vorn {

namespace {

// A run of pauses that has fallen behind the clock by more than this (a
// slow draw, a wait) starts afresh rather than hurrying to catch up.
constexpr long long kRunSlackNs = 100 * kNsPerMs;

}  // namespace

long long monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

timespec toTimespec(long long ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000LL);
  t.tv_nsec = static_cast<long>(ns % 1000000000LL);
  return t;
}

long long PauseClock::next(int ms, long long now) {
  if (!running_ || now - deadlineNs_ > kRunSlackNs) deadlineNs_ = now;
  deadlineNs_ += static_cast<long long>(ms) * kNsPerMs;
  running_ = true;
  return deadlineNs_;
}

}  // namespace vorn
