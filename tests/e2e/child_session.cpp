// The session core: a non-blocking waitpid after each read notes the end;
// a wait alternates reading (up to its pace's time) and looking at its
// condition against one deadline.
#include "e2e/child_session.h"

#include <sys/wait.h>

#include "e2e/child_process.h"

namespace vorn::e2e {

ChildSession::~ChildSession() { endChild(); }

void ChildSession::endChild() {
  if (pid_ > 0 && !status_) {
    killAndReap(pid_);
    status_ = 128 + 9;
  }
}

bool ChildSession::reap(bool block) {
  if (status_) return true;
  int st = 0;
  const pid_t r = waitpid(pid_, &st, block ? 0 : WNOHANG);
  if (r != pid_) return false;
  status_ = exitCodeOf(st);
  readAvailable(0);  // what it wrote last
  return true;
}

void ChildSession::pump() {
  readAvailable(0);
  reap(false);
}

bool ChildSession::running() {
  pump();
  return !status_;
}

bool ChildSession::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    const bool ended = pace_.endsWithChild && status_;
    readAvailable(ended ? 0 : pace_.readMs);
    if (ended) {
      pump();
      return condition();
    }
  }
}

bool ChildSession::waitForExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!reap(false)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    readAvailable(pace_.exitReadMs);
  }
  return true;
}

int ChildSession::exitCode(std::chrono::milliseconds timeout) {
  if (!waitForExit(timeout)) return -1;
  readAvailable(pace_.lastReadMs);
  return *status_;
}

}  // namespace vorn::e2e
