// What the real platforms (the terminal and the door) take from the
// machine alike: a random source seeded from the clock and the local date
// and time.
#pragma once

#include <random>

#include "platform/platform.h"

namespace vorn {

class ClockSeededRandom {
 public:
  // Seeds from the wall clock, the monotonic clock and the process id.
  void seed();
  // 0 .. n-1; 0 when n is 1 or less.
  int below(int n);

 private:
  std::mt19937 rng_{19930307};
};

// The local date and time, to the minute.
DateTime localDateTime();

// What a platform on a real machine answers alike, the terminal and the
// door: the clock-seeded random source, the local time, a colour display
// that starts in light grey on black.
class MachinePlatform : public Platform {
 public:
  void seedRandom() override { random_.seed(); }
  int randomBelow(int n) override { return random_.below(n); }
  DateTime now() override { return localDateTime(); }
  VideoKind videoKind() override { return VideoKind::Colour; }
  std::uint8_t startAttribute() override { return 7; }

 private:
  ClockSeededRandom random_;
};

}  // namespace vorn
