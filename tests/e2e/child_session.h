// What the end-to-end sessions (a program in a pseudo-terminal, a door on
// its link) share around the program they run: its process and how it
// ended, reaped without blocking each time the session reads; whether it
// still runs; waiting until a condition holds or the program has ended,
// reading what it writes in the meantime. A session says how it reads
// (readAvailable) and how long each wait reads for (Pace).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vorn::e2e {

using namespace std::chrono_literals;

// Generous enough for a loaded machine; a passing test never waits it out.
inline constexpr std::chrono::milliseconds kDefaultTimeout = 30s;

class ChildSession {
 public:
  struct Pace {
    int readMs;          // how long a wait reads between two looks at its condition
    bool endsWithChild;  // a wait looks once more and gives up when the program has ended
    int exitReadMs;      // how long the wait for the end reads between two looks
    int lastReadMs;      // how long the end's last output is read for
  };

  ChildSession(const ChildSession&) = delete;
  ChildSession& operator=(const ChildSession&) = delete;

  // Waits (reading) until the condition holds; false on timeout.
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits until the program has ended; false on timeout.
  bool waitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);
  // The exit code once ended (waiting for it); 128 + n after signal n,
  // -1 when it did not end in time.
  int exitCode(std::chrono::milliseconds timeout = kDefaultTimeout);
  bool running();
  // Reads whatever the program wrote so far, without waiting, and notes
  // whether it has ended.
  void pump();
  pid_t pid() const { return pid_; }

 protected:
  explicit ChildSession(Pace pace) : pace_(pace) {}
  // Kills the program if it still runs.
  virtual ~ChildSession();
  // Reads what the program wrote, waiting up to timeoutMs for the first of it.
  virtual void readAvailable(int timeoutMs) = 0;
  // Whether the program has ended (reaped now, what it wrote last read).
  bool reap(bool block);
  // The program killed if it still runs, and reaped; for a destructor
  // before it closes the program's descriptors.
  void endChild();

  pid_t pid_ = -1;
  std::optional<int> status_;

 private:
  Pace pace_;
};

}  // namespace vorn::e2e
