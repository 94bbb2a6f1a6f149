/*
 * Plays a script of keys against a virtual clock. Pushes append timed entries to one queue, and an
 * entry can be taken once nowMs has reached its time. Reads, waits and pauses move the clock,
 * while polls leave it alone until they have failed very often. A break at the head of the queue
 * becomes a pending flag. An empty queue ends in KeysExhausted, for polls and pauses once the idle
 * limit has passed.
 */
#include "support/headless.h"

#include <algorithm>

namespace vorn {

HeadlessPlatform::HeadlessPlatform(std::string_view keys) { pushKeys(keys); }

void HeadlessPlatform::pushKeys(std::string_view bytes) { pushKeysAt(0, bytes); }

void HeadlessPlatform::push(std::uint64_t atMs, int byte) {
  // Keys keep the order they were scripted in, whatever their times.
  const std::uint64_t at = keys_.empty() ? atMs : std::max(atMs, keys_.back().at);
  // A push at 500 followed by one at 200 stores both at 500, so times do not fall towards the back
  // and testing the front entry is enough.
  keys_.push_back(Key{at, byte});
}

void HeadlessPlatform::pushKeysAt(std::uint64_t atMs, std::string_view bytes) {
  // The cast keeps high bytes positive where char is signed: 0x84 is queued as 132, not -124.
  for (char b : bytes) push(atMs, static_cast<std::uint8_t>(b));
}

void HeadlessPlatform::pushBreakAt(std::uint64_t atMs) { push(atMs, kBreakKey); }

void HeadlessPlatform::takeBreaks() {
  // A Ctrl-Break at the head of the script is not a key; it is noticed by
  // the next read or text write.
  while (available() && keys_.front().byte == kBreakKey) {
    keys_.pop_front();
    breakPending_ = true;
  }
}

void HeadlessPlatform::scriptRandom(std::vector<int> values) {
  scriptedRandom_.assign(values.begin(), values.end());
}

void HeadlessPlatform::present(const Display& display) {
  if (recordDisplays) lastPresented = display;
}

void HeadlessPlatform::idle(std::uint64_t ms) {
  nowMs += ms;
  if (keys_.empty() && nowMs - idleSince_ > idleLimitMs) throw KeysExhausted();
}

int HeadlessPlatform::readKey() {
  if (keys_.empty()) throw KeysExhausted();
  if (recordDisplays && lastPresented) shownAtReads.push_back(*lastPresented);
  if (keys_.front().at > nowMs) nowMs = keys_.front().at;  // a blocking read waits
  int b = keys_.front().byte;
  keys_.pop_front();
  idleSince_ = nowMs;
  if (b == kBreakKey) {
    breakPending_ = true;
    return kBreakKey;
  }
  return b;
}

bool HeadlessPlatform::keyWaiting() {
  ++keyTests;
  takeBreaks();
  if (keys_.empty() && nowMs - idleSince_ > idleLimitMs) throw KeysExhausted();
  if (available()) {
    emptyPolls_ = 0;
    return true;
  }
  // The poll that passes the limit still returns false; the one after it finds the entry the clock
  // has jumped to.
  if (++emptyPolls_ > 100000) {
    if (keys_.empty()) throw KeysExhausted();
    nowMs = keys_.front().at;  // the next scripted key arrives
    emptyPolls_ = 0;
  }
  return false;
}

void HeadlessPlatform::waitForKey() {
  ++keyWaits;
  emptyPolls_ = 0;
  takeBreaks();
  if (breakPending_ || available()) return;
  if (keys_.empty()) throw KeysExhausted();
  nowMs = keys_.front().at;
}

bool HeadlessPlatform::breakPending() {
  takeBreaks();
  return breakPending_;
}

void HeadlessPlatform::discardKeys() {
  while (available()) keys_.pop_front();
}

void HeadlessPlatform::pause(int ms) {
  PauseRecord r{ms, nowMs, std::nullopt};
  if (recordDisplays && lastPresented) r.shown = *lastPresented;
  pauses.push_back(std::move(r));
  emptyPolls_ = 0;
  idle(static_cast<std::uint64_t>(ms));
}

int HeadlessPlatform::randomBelow(int n) {
  // This comes first, so a call with no range uses up no scripted value.
  if (n <= 0) return 0;
  if (!scriptedRandom_.empty()) {
    int v = scriptedRandom_.front();
    scriptedRandom_.pop_front();
    // Scripted values are returned as they stand, not reduced to below n.
    return v;
  }
  return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng_));
}

int HeadlessPlatform::pauseCount(int ms) const {
  int n = 0;
  for (const auto& p : pauses)
    if (p.ms == ms) ++n;
  return n;
}

}  // namespace vorn
