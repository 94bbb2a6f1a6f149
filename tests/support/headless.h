// A platform for tests: scripted key bytes on a virtual clock, recorded
// pauses and tones, a fixed date and a seeded or scripted random source.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vorn {

// Thrown when the program wants a key and the script has none left: a test
// that runs out of keys fails at once instead of hanging.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("the key script ran out") {}
};

class HeadlessPlatform : public Platform {
 public:
  struct PauseRecord {
    int ms;
    std::uint64_t at;  // virtual time when the pause began
    std::optional<Display> shown;  // the display as it stood (if recorded)
  };

  explicit HeadlessPlatform(std::string_view keys = {});

  // Key bytes that become readable now, or once the virtual clock reaches atMs.
  void pushKeys(std::string_view bytes);
  void pushKeysAt(std::uint64_t atMs, std::string_view bytes);
  void pushBreakAt(std::uint64_t atMs);
  std::size_t keysLeft() const { return keys_.size(); }

  // Random numbers come from this list first, then from the seeded source.
  void scriptRandom(std::vector<int> values);

  std::vector<PauseRecord> pauses;
  std::vector<int> tones;  // each toneOn's frequency, 0 for every toneOff
  int beeps = 0;
  int keyTests = 0;  // keyWaiting calls
  int keyWaits = 0;  // waitForKey calls
  std::optional<Display> lastPresented;
  std::vector<Display> shownAtReads;  // the display at each key read
  bool recordDisplays = true;

  VideoKind kind = VideoKind::Colour;
  DateTime clock{1993, 3, 7, 9, 5};
  std::uint8_t startAttr = 7;
  std::uint64_t nowMs = 0;
  // With no key left, waiting on keys gives up after this much virtual time.
  std::uint64_t idleLimitMs = 5 * 60 * 1000;

  bool seeded() const { return seeded_; }
  int pauseCount(int ms) const;

  void present(const Display& display) override;
  int readKey() override;
  bool keyWaiting() override;
  // The virtual clock moves on to the next scripted key; with none left the
  // wait could never end, and KeysExhausted is thrown.
  void waitForKey() override;
  bool breakPending() override;
  void discardKeys() override;
  void pause(int ms) override;
  void beep() override { ++beeps; }
  void toneOn(int hz) override { tones.push_back(hz); }
  void toneOff() override { tones.push_back(0); }
  void seedRandom() override { seeded_ = true; }
  int randomBelow(int n) override;
  DateTime now() override { return clock; }
  VideoKind videoKind() override { return kind; }
  std::uint8_t startAttribute() override { return startAttr; }

 private:
  struct Key {
    std::uint64_t at;
    int byte;  // kBreakKey for Ctrl-Break
  };
  bool available() const { return !keys_.empty() && keys_.front().at <= nowMs; }
  void push(std::uint64_t atMs, int byte);
  void takeBreaks();
  void idle(std::uint64_t ms);

  std::deque<Key> keys_;
  std::deque<int> scriptedRandom_;
  std::mt19937 rng_{12345};
  bool seeded_ = false;
  bool breakPending_ = false;
  std::uint64_t idleSince_ = 0;
  // Key tests in a row that found nothing while the clock stood still: a
  // program polling without pausing for a key that never comes.
  int emptyPolls_ = 0;
};

}  // namespace vorn
