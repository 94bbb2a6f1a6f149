// The door's questions to the caller's terminal and their answers.
//
// Three questions go out: who the client is (device attributes, once,
// behind the first frame: a CTerm client's keys are then read as it sends
// them, see keys.h),
// where the cursor stands (the charset probe at the start, and the
// pacing's requests behind frames). The answers are events of the key
// decoder, which counts each cursor answer against the requests out (the
// n-th answer is the n-th request's, whenever it comes) and never lets one
// become a key. The charset probe waits for its answers; the pacing's
// requests are not waited for, their answers are taken as they come
// (pacing.h says what they mean). At the end every request still out is
// waited for, a few of the caller's round trips and no longer than a
// bound, so that no answer reaches whatever reads the line next.
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "door/door.h"
#include "platform/sequences.h"

namespace vorn {

namespace {

// The charset probe: from the start of a line, a glyph that is two bytes
// in UTF-8 and two printable glyphs in CP437 ("é"), and what wipes it.
constexpr const char* kProbeStart = "\r";
constexpr const char* kProbeGlyph = "\xc3\xa9";
constexpr const char* kProbeWipe = "\r  \r";

}  // namespace

void DoorPlatform::askDeviceAttributes() {
  // Not waited for: the answer, if one comes, is the decoder's to note.
  attributesAsked_ = true;
  link_.queue(seq::deviceAttributesRequest());
}

std::optional<CursorReport> DoorPlatform::askCursor(const std::string& before, long long deadlineNs) {
  decoder_.expectCursorReport();
  link_.queue(before + seq::cursorPositionRequest());
  probingCharset_ = true;
  while (!decoder_.cursorReport() && !link_.gone() && !break_ && monotonicNs() < deadlineNs) {
    serviceSignals();
    if (link_.gone()) break;
    waitIo(deadlineNs);
  }
  probingCharset_ = false;
  return decoder_.cursorReport();
}

GlyphEncoding DoorPlatform::detectGlyphs(int timeoutMs) {
  const long long deadline = monotonicNs() + static_cast<long long>(timeoutMs) * kNsPerMs;
  // The first frame clears the screen, the glyph with it. A cursor moved
  // by one column is a UTF-8 terminal; by two, or no answer, CP437.
  GlyphEncoding found = GlyphEncoding::Cp437;
  if (const auto first = askCursor(kProbeStart, deadline)) {
    if (const auto second = askCursor(kProbeGlyph, deadline)) {
      if (second->row == first->row && second->col == first->col + 1) found = GlyphEncoding::Utf8;
    }
  } else if (!break_) {
    pace_.callerDoesNotAnswer();  // a caller that does not answer is not asked again
  }
  link_.queue(kProbeWipe);
  if (found != glyphs_) {
    glyphs_ = found;
    rebuildRenderer();
  }
  return found;
}

void DoorPlatform::sendRequest(long long now) {
  requestIndex_ = decoder_.reportsTaken() + decoder_.expectedReports();
  decoder_.expectCursorReport();
  link_.queue(seq::cursorPositionRequest());
  pace_.requestSent(now, bytesQueuedTotal());
}

void DoorPlatform::takeAnswers(long long now) {
  if (!pace_.requestOut()) return;
  if (decoder_.reportsTaken() > requestIndex_) {
    if (pace_.answerCame(now, bytesQueuedTotal())) sendRequest(now);
    return;
  }
  pace_.checkLost(now);
}

void DoorPlatform::awaitLastAnswers() {
  if (decoder_.expectedReports() == 0 || link_.gone()) return;
  const long long deadline = monotonicNs() + pace_.lastAnswersWaitNs(bytesQueuedTotal());
  while (decoder_.expectedReports() > 0 && !link_.gone()) {
    const long long left = deadline - monotonicNs();
    if (left <= 0) break;
    pollfd p{link_.fds().inFd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(std::max(1LL, left / kNsPerMs)));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    CallerLink::Input in;
    if (!link_.read(in)) continue;
    // Whatever the caller typed with them goes nowhere: the door is done.
    decoder_.feed(in.data);
    decoder_.keepKeys(0);
  }
}

}  // namespace vorn
