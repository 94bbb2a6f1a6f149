// Pacing the door's frames by the caller's answers, as a pure state machine:
// fed the time, the bytes handed to the link, the caller's answers and
// where the program stands, it says what to do (send the newest frame now,
// hold it, ask where the cursor is, stop asking, look again at a time). It
// reads no clock and touches no descriptor; the door passes every time in.
//
// Why: a caller's client may take bytes far ahead of what its screen shows
// (its receive buffer holds seconds of a slow line, out of the system's
// sight); its answer to a cursor position request comes only once it has
// shown every byte before the request. So a request follows a frame now
// and then, right behind the bytes it is to confirm, and the next frame
// goes only while what the caller has not shown yet is about one frame
// time of bytes at the pace its answers tell.
//
// How: each answer confirms the bytes up to its request ("shown"). Its
// lag behind the request, at its shortest, is the network's round trip;
// an answer later than that comes from a caller that was busy showing
// bytes, and the bytes over the time it was busy with them, over about the
// last second, are its pace. While the program runs an effect (it is not
// looking for a key) a page whose bytes take the caller long waits for the
// page the effect ends on; waiting for a key, the page always goes.
#pragma once

#include <cstdint>

namespace vorn {

class CallerPace {
 public:
  // What the caller's answers have shown so far.
  enum class Answers { Unknown, Given, Never };

  // What to do with the newest frame now (held, it is looked at again at
  // wakeNs()).
  struct Room {
    bool send = false;  // it may go now
    bool ask = false;   // a cursor position request is to go out (it is not out yet)
  };

  explicit CallerPace(long long startNs) : effectFromNs_(startNs) {}

  Answers answers() const { return answers_; }
  bool requestOut() const { return requestOut_; }

  // Where the program stands. It looks for a key between these two calls;
  // once it stops looking, whatever it presents is an effect's.
  void keyLookBegins(long long now);
  void keyLookEnds(long long now);
  // A page is presented: true when it is the first after a look for a key
  // (the first page of an effect, if one follows).
  bool pagePresented();
  bool lookingForKey() const { return lookingForKey_; }

  // Bytes of a frame were handed to the link (total: every byte handed over
  // so far, requests included).
  void frameSent(long long now);
  // A request is due behind the frame just sent.
  bool requestDue(long long now) const;
  // A request went out, the last of total bytes.
  void requestSent(long long now, std::uint64_t total);
  // The program has ended or Ctrl-C has come: nothing more is asked.
  void stopAsking();
  // The caller does not answer (a question went unanswered): nothing more
  // is asked, and nothing is waited for at the end.
  void callerDoesNotAnswer();

  // The answer to the open request came at now; true when a new request is
  // to go at once (the caller is still busy with what followed it).
  bool answerCame(long long now, std::uint64_t total);
  // The open request has gone unanswered too long: given up at now.
  void checkLost(long long now);

  // Whether the newest frame may go, with total bytes handed over so far
  // and frames frameNs apart.
  Room room(long long now, std::uint64_t total, long long frameNs);
  // When the pacing wants to look again (-1: nothing to wait for).
  long long wakeNs(long long now, std::uint64_t total) const;

  // In an effect: whether frames are weighed against the caller's pace at
  // all, whether the newest is not to be weighed again yet, and whether
  // one of `bytes` goes now. A frame held is weighed again at the time
  // holdFrame() says (priceAgainNs()).
  bool weighsFrames() const;
  bool weighLater(long long now) const { return priceAgainNs_ >= 0 && now < priceAgainNs_; }
  bool affordable(long long now, std::uint64_t bytes) const;
  // No frame has gone since the effect began: its first page is owed.
  bool firstPageOwed() const { return !effectPageSent_; }
  void holdFrame(long long now, std::uint64_t bytes, long long frameNs);
  void frameGoes() { priceAgainNs_ = -1; }
  long long priceAgainNs() const { return priceAgainNs_; }

  // At the end: how long to wait for the answers still on their way, so
  // that none reaches whatever reads the line next (the board).
  long long lastAnswersWaitNs(std::uint64_t total) const;

  // The answers' round trip as known so far.
  long long roundTripNs() const { return answerLagNs_ < 0 ? 0 : answerLagNs_; }
  // Bytes a second the caller shows (0: not known yet).
  double callerRate() const { return callerRate_; }
  // Bytes the caller has shown, by its last answer.
  std::uint64_t shown() const { return shown_; }

 private:
  // How long a request may stay unanswered; how long the newest page may
  // wait for an answer.
  long long lostAfterNs() const;
  long long holdNs(std::uint64_t total) const;
  long long callerNs(std::uint64_t bytes) const;
  void markBusy(long long now);

  Answers answers_ = Answers::Unknown;
  bool requestOut_ = false;             // a request waits for its answer
  int lostInARow_ = 0;                  // requests in a row taken for lost
  std::uint64_t requestMark_ = 0;       // the bytes up to and including the open request
  long long requestSentNs_ = 0;
  long long firstRequestNs_ = -1;
  std::uint64_t shown_ = 0;             // bytes the caller has shown, by its last answer
  long long busyFromNs_ = -1;           // the caller has had unshown bytes since then (-1: all shown)
  bool busyFromAnswer_ = false;         // since an answer (else since they were sent to an idle caller)
  long long answerLagNs_ = -1;          // how long an answer takes behind the caller's screen (-1: not known)
  long long longestLagNs_ = 0;          // the longest any answer took
  bool silent_ = false;                 // the caller was taken for one that does not answer
  bool stopped_ = false;                // nothing more is asked, whatever answers come
  bool callerKeepsUp_ = false;          // the last answer came as soon as it could
  double callerRate_ = 0;               // bytes a second the caller shows (0: not known)
  double busyBytes_ = 0;                // what the pace was measured from: bytes shown,
  double busyNs_ = 0;                   // and the time the caller was busy with them
  long long heldSinceNs_ = -1;          // the newest page waits for an answer since then

  bool lookingForKey_ = false;          // the program looks for a key
  long long effectFromNs_ = 0;          // when it last did
  long long priceAgainNs_ = -1;         // a page held for what it costs is weighed again then
  bool effectPageSent_ = true;          // a frame has gone out since that look
};

}  // namespace vorn
