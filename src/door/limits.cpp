// The call's limits and their warnings (see limits.h): deadlines taken from
// the start and the last key, and the line over row 2.
#include "door/limits.h"

#include <algorithm>
#include <string>

#include "platform/clock.h"

namespace vorn {

namespace {

// The warnings' line: the menu row, where the program's own messages stand.
constexpr int kWarningRow = 2;
// Yellow on black, as those messages are.
constexpr std::uint8_t kWarningAttr = 14;
// The text starts in this column; columns from 2 up to the last but one are blanked.
constexpr int kWarningColumn = 3;

std::string spanText(long long ms) {
  const long long s = (ms + 999) / 1000;
  if (s >= 60 && s % 60 == 0) return std::to_string(s / 60) + (s == 60 ? " minute" : " minutes");
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

}  // namespace

bool CallLimits::keyCame(long long now) {
  lastKeyNs_ = now;
  if (warning_ == Warning::None) return false;
  warning_ = Warning::None;
  return true;
}

long long CallLimits::keyDeadlineNs() const {
  long long d = lastKeyNs_ + limits_.idleMs * kNsPerMs;
  if (limits_.timeLeftMs >= 0) d = std::min(d, startNs_ + limits_.timeLeftMs * kNsPerMs);
  return d;
}

bool CallLimits::timeUp(long long now) const {
  return limits_.timeLeftMs >= 0 && now - startNs_ >= limits_.timeLeftMs * kNsPerMs;
}

long long CallLimits::timeWarningAt() const {
  if (timeWarned_ || limits_.timeLeftMs <= 0 || limits_.timeWarningMs <= 0) return -1;
  return startNs_ + std::max(0LL, limits_.timeLeftMs - limits_.timeWarningMs) * kNsPerMs;
}

long long CallLimits::idleWarningAt() const {
  // Once for each stretch without a key, and not over the other warning.
  if (warning_ != Warning::None || limits_.idleWarningMs <= 0 || limits_.idleMs <= limits_.idleWarningMs ||
      idleWarnedAt_ == lastKeyNs_)
    return -1;
  return lastKeyNs_ + (limits_.idleMs - limits_.idleWarningMs) * kNsPerMs;
}

long long CallLimits::nextNs() const {
  long long next = -1;
  for (const long long t : {warning_ != Warning::None ? warningUntilNs_ : -1LL, timeWarningAt(), idleWarningAt()})
    if (t >= 0) next = next < 0 ? t : std::min(next, t);
  return next;
}

CallLimits::Change CallLimits::service(long long now) {
  Change change = Change::None;
  if (warning_ != Warning::None && now >= warningUntilNs_) {
    warning_ = Warning::None;
    change = Change::Dropped;
  }
  Warning w = Warning::None;
  if (const long long t = timeWarningAt(); t >= 0 && now >= t) {
    timeWarned_ = true;
    w = Warning::Time;
  } else if (const long long i = idleWarningAt(); i >= 0 && now >= i) {
    idleWarnedAt_ = lastKeyNs_;
    w = Warning::Idle;
  }
  if (w == Warning::None) return change;
  warning_ = w;
  warningUntilNs_ = now + limits_.warningShownMs * kNsPerMs;
  return Change::Shown;
}

Display CallLimits::over(const Display& d, long long now) const {
  if (warning_ == Warning::None) return d;
  std::string text;
  if (warning_ == Warning::Time) {
    const long long left = std::max(0LL, startNs_ + limits_.timeLeftMs * kNsPerMs - now) / kNsPerMs;
    text = "Your time on the board ends in " + spanText(left) + " !  VORNAPP ends then.";
  } else {
    text = "No key for a while: VORNAPP ends in " + spanText(limits_.idleWarningMs) + " !   [KICK A KEY]";
  }
  Display shown = d;
  for (int x = 2; x <= kColumns - 1; ++x) shown.page.setCell(x, kWarningRow, Cell{' ', kWarningAttr});
  for (std::size_t i = 0; i < text.size() && kWarningColumn + static_cast<int>(i) <= kColumns - 1; ++i)
    shown.page.setCell(kWarningColumn + static_cast<int>(i), kWarningRow,
                       Cell{static_cast<std::uint8_t>(text[i]), kWarningAttr});
  return shown;
}

}  // namespace vorn
