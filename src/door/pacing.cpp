// The door's pacing by the caller's answers (see pacing.h for the account).
// Every function takes the time as given; the constants say what each
// measures.
#include "door/pacing.h"

#include <algorithm>

#include "platform/clock.h"

namespace vorn {

namespace {

// Requests follow frames no more often than this.
constexpr long long kRequestEveryNs = 10 * kNsPerMs;
// The caller may be this far behind (beyond a frame's time and the round
// trip) before the next frame goes ...
constexpr long long kRoomWindowNs = 50 * kNsPerMs;
// ... and at least this many bytes,
constexpr std::uint64_t kMinRoomBytes = 48;
// ... or, while its pace is not known yet, these many.
constexpr std::uint64_t kUnknownRoomBytes = 256;
// The newest page waits no longer than this for an answer (longer only
// while the caller's backlog, at its pace, takes longer).
constexpr long long kMaxHoldNs = 2000 * kNsPerMs;
// The first request counts as lost after this long, or after three times
// what the bytes before it take on a slow line ...
constexpr long long kFirstAnswerNs = 1500 * kNsPerMs;
// ... later ones after this long, or the round trip and three times what
// the bytes before them take at the caller's pace.
constexpr long long kLostAnswerNs = 3000 * kNsPerMs;
// After this many lost requests in a row the caller is taken for one that
// does not answer; the rest of the call goes as the link alone allows.
constexpr int kMostLostRequests = 3;
// The slowest line there is (300 bit/s): the pace assumed for a late
// request while the caller's own is not known.
constexpr double kSlowestRate = 30;
// A slow line (2400 bit/s): the pace assumed for the first request.
constexpr double kSlowLineRate = 240;
// The caller's pace is measured over about this much of its busy time ...
constexpr long long kPaceWindowNs = 1000 * kNsPerMs;
// ... and known once it has been busy this long ...
constexpr long long kPaceKnownNs = 50 * kNsPerMs;
// ... or has shown this many bytes.
constexpr double kPaceKnownBytes = 1024;
// An answer later than the round trip by more than this (or an eighth of
// it) comes from a caller that had bytes to show before the request.
constexpr long long kBacklogNs = 2 * kNsPerMs;
// The first answer is taken for a round trip of at most this (the caller
// may have been busy).
constexpr long long kFirstLagNs = 300 * kNsPerMs;
// At the end, the answers still on their way are waited for as long as
// the bytes before them take at the caller's pace twice over, at most this
// long, ...
constexpr long long kLastBytesMaxNs = 10000 * kNsPerMs;
// ... and then this many of the longest round trips seen, ...
constexpr long long kLastAnswerRoundTrips = 4;
// ... but at least this long ...
constexpr long long kLastAnswerMinNs = 500 * kNsPerMs;
// ... and at most this long.
constexpr long long kLastAnswerMaxNs = 2000 * kNsPerMs;
// In an effect, a page whose bytes take the caller longer than this, and
// longer than half the time the effect has run so far, waits ...
constexpr long long kCostlyFrameNs = 300 * kNsPerMs;
// ... and is weighed again at most this often while pages keep coming.
constexpr long long kReweighNs = 10 * kNsPerMs;
// The earliest a wake-up is set after now.
constexpr long long kWakeAfterNs = kNsPerMs;

}  // namespace

void CallerPace::keyLookBegins(long long now) {
  lookingForKey_ = true;
  effectFromNs_ = now;
}

void CallerPace::keyLookEnds(long long now) {
  lookingForKey_ = true;
  effectFromNs_ = now;
  priceAgainNs_ = -1;
}

bool CallerPace::pagePresented() {
  const bool first = lookingForKey_;
  if (first) effectPageSent_ = false;
  lookingForKey_ = false;
  return first;
}

void CallerPace::markBusy(long long now) {
  if (busyFromNs_ >= 0) return;
  busyFromNs_ = now;
  busyFromAnswer_ = false;
}

void CallerPace::frameSent(long long now) {
  effectPageSent_ = true;
  markBusy(now);
}

bool CallerPace::requestDue(long long now) const {
  return answers_ != Answers::Never && !requestOut_ &&
         (firstRequestNs_ < 0 || now - requestSentNs_ >= kRequestEveryNs);
}

void CallerPace::requestSent(long long now, std::uint64_t total) {
  markBusy(now);
  requestMark_ = total;
  requestSentNs_ = now;
  if (firstRequestNs_ < 0) firstRequestNs_ = now;
  requestOut_ = true;
}

void CallerPace::stopAsking() {
  stopped_ = true;
  answers_ = Answers::Never;
  heldSinceNs_ = -1;
}

void CallerPace::callerDoesNotAnswer() {
  silent_ = true;
  stopAsking();
}

long long CallerPace::lostAfterNs() const {
  const double rate = callerRate_ > 0 ? callerRate_ : kSlowestRate;
  const auto owed = static_cast<double>(requestMark_ - std::min(requestMark_, shown_));
  return answers_ == Answers::Unknown
             ? std::max(kFirstAnswerNs, static_cast<long long>(3e9 * owed / kSlowLineRate))
             : std::max(kLostAnswerNs, roundTripNs() + static_cast<long long>(3e9 * owed / rate));
}

long long CallerPace::holdNs(std::uint64_t total) const {
  long long hold = kMaxHoldNs;
  const std::uint64_t behind = total - std::min(total, shown_);
  if (callerRate_ > 0) hold = std::max(hold, static_cast<long long>(2e9 * static_cast<double>(behind) / callerRate_));
  return hold;
}

bool CallerPace::answerCame(long long now, std::uint64_t total) {
  if (!requestOut_) return false;
  // Everything up to the request is on the caller's screen.
  requestOut_ = false;
  if (!stopped_) answers_ = Answers::Given;
  lostInARow_ = 0;
  // The answer's lag behind the caller's screen (the network's round
  // trip): the shortest time to an answer seen, rising slowly with the
  // answers that come a little later when the path gets longer (one far
  // later comes from a busy caller). The first answer may be late because
  // the caller was busy: it is taken for no more than a long round trip.
  const long long lag = now - requestSentNs_;
  longestLagNs_ = std::max(longestLagNs_, lag);
  if (answerLagNs_ < 0)
    answerLagNs_ = std::min(lag, kFirstLagNs);
  else if (lag < answerLagNs_)
    answerLagNs_ = lag;
  else if (lag <= 2 * answerLagNs_ + kBacklogNs)
    answerLagNs_ += (lag - answerLagNs_) / 32;
  const std::uint64_t newlyShown = requestMark_ - std::min(requestMark_, shown_);
  // An answer that took no longer than the round trip says the caller was
  // done before the request reached it: it keeps up, and the time says
  // nothing of its pace (the bytes may have waited on the door, or been
  // read with an earlier request).
  const long long excess = lag - answerLagNs_;
  callerKeepsUp_ = excess < std::max(kBacklogNs, answerLagNs_ / 8);
  if (busyFromNs_ >= 0 && newlyShown > 0 && !callerKeepsUp_) {
    // The pace is the bytes shown over the time the caller was busy with
    // them, over about the last second of it. One answer alone says
    // little: a client answers once it has read the request, and it may
    // have read (and shown) more with it, so the next answer can confirm
    // bytes shown long before. Bytes sent to a caller with nothing else to
    // show reach it, and its answer comes back, a round trip later; after
    // an answer it goes on with what follows at once. It was busy at least
    // as long as the answer was late.
    long long busy = now - busyFromNs_;
    if (!busyFromAnswer_) busy = busy - answerLagNs_;
    busy = std::max(busy, excess);
    busyBytes_ += static_cast<double>(newlyShown);
    busyNs_ += static_cast<double>(std::max(busy, kNsPerMs / 10));
    if (busyNs_ > static_cast<double>(kPaceWindowNs)) {
      busyBytes_ *= static_cast<double>(kPaceWindowNs) / busyNs_;
      busyNs_ = static_cast<double>(kPaceWindowNs);
    }
    if (busyNs_ >= static_cast<double>(kPaceKnownNs) || busyBytes_ >= kPaceKnownBytes)
      callerRate_ = 1e9 * busyBytes_ / std::max(busyNs_, static_cast<double>(kNsPerMs));
  }
  shown_ = std::max(shown_, requestMark_);
  // Still busy with what followed the request (asked about at once), or
  // idle until more comes.
  busyFromNs_ = total > shown_ ? now : -1;
  busyFromAnswer_ = true;
  return busyFromNs_ >= 0 && !stopped_;
}

void CallerPace::checkLost(long long now) {
  if (!requestOut_ || now - requestSentNs_ < lostAfterNs()) return;
  // No answer in time: asked again, up to a few times; then the rest of
  // the call goes as the link alone allows. A late answer is still no key.
  requestOut_ = false;
  if (answers_ == Answers::Unknown || ++lostInARow_ >= kMostLostRequests) callerDoesNotAnswer();
}

CallerPace::Room CallerPace::room(long long now, std::uint64_t total, long long frameNs) {
  Room r;
  r.send = true;
  // Until the first answer (to the request after the first frame) the link
  // alone says when a frame goes: a caller that never answers waits for
  // nothing.
  if (answers_ != Answers::Given) return r;
  // A caller that has kept up so far, at a pace not measured yet, gets what
  // the link takes.
  if (callerRate_ <= 0 && callerKeepsUp_) return r;
  const std::uint64_t behind = total - std::min(total, shown_);
  // What is on its way to the caller, or on the screen and not confirmed
  // yet for the answer's lag, is no backlog.
  const long long window = std::max(frameNs, kRoomWindowNs) + roundTripNs();
  const std::uint64_t room =
      callerRate_ > 0
          ? std::max(kMinRoomBytes, static_cast<std::uint64_t>(callerRate_ * static_cast<double>(window) / 1e9))
          : kUnknownRoomBytes;
  if (behind <= room) {
    heldSinceNs_ = -1;
    return r;
  }
  r.ask = !requestOut_;
  if (heldSinceNs_ < 0) heldSinceNs_ = now;
  // Never held for ever on a wrong guess: past its time, the page goes.
  if (now - heldSinceNs_ >= holdNs(total)) {
    heldSinceNs_ = -1;
    return r;
  }
  r.send = false;
  return r;
}

long long CallerPace::wakeNs(long long now, std::uint64_t total) const {
  if (answers_ == Answers::Never) return -1;
  long long t = -1;
  if (heldSinceNs_ >= 0) t = heldSinceNs_ + holdNs(total);
  if (requestOut_) {
    const long long lost = requestSentNs_ + lostAfterNs();
    t = t < 0 ? lost : std::min(t, lost);
  }
  return t < 0 ? t : std::max(t, now + kWakeAfterNs);
}

bool CallerPace::weighsFrames() const {
  // Waiting for a key, the page is what the caller must see; without the
  // caller's pace there is nothing to weigh.
  return !lookingForKey_ && answers_ == Answers::Given && callerRate_ > 0;
}

long long CallerPace::callerNs(std::uint64_t bytes) const {
  return static_cast<long long>(1e9 * static_cast<double>(bytes) / callerRate_);
}

bool CallerPace::affordable(long long now, std::uint64_t bytes) const {
  // A page the line carries quickly, or in no more than half the time the
  // effect has run so far, goes: the effect will likely run a while yet,
  // and the line would otherwise stand idle. A costlier one would hold
  // back the page the effect ends on, and the cells it changes mostly go
  // into that one at a lower price; a dissolve's scattered cells cost
  // several times what they cost in a whole page.
  return callerNs(bytes) <= std::max(kCostlyFrameNs, (now - effectFromNs_) / 2);
}

void CallerPace::holdFrame(long long now, std::uint64_t bytes, long long frameNs) {
  // Weighed again once the effect has run long enough; newer pages
  // meanwhile are weighed at most so often.
  priceAgainNs_ = std::min(effectFromNs_ + 2 * callerNs(bytes), now + std::max(kReweighNs, frameNs));
}

long long CallerPace::lastAnswersWaitNs(std::uint64_t total) const {
  // A caller that answers shows what came before the request, then answers
  // a round trip later: as long as that takes at its pace, within bounds.
  // One taken for a caller that does not answer is not waited for.
  if (silent_) return 0;
  const std::uint64_t owed = total - std::min(total, shown_);
  const double rate = callerRate_ > 0 ? callerRate_ : kSlowLineRate;
  const long long bytesNs = std::min(static_cast<long long>(2e9 * static_cast<double>(owed) / rate), kLastBytesMaxNs);
  const long long tripsNs =
      std::clamp(kLastAnswerRoundTrips * std::max(roundTripNs(), longestLagNs_), kLastAnswerMinNs, kLastAnswerMaxNs);
  return bytesNs + tripsNs;
}

}  // namespace vorn
