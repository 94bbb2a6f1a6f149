// Signals and the terminal's way back, for the local terminal, the door and
// the password prompt alike.
//
// While a terminal is taken over, every signal whose default action ends
// the process is in one of three kinds:
//   - noted: the program acts on it itself where it waits (Ctrl-C, a
//     resize, suspension, a hang-up); the handler only takes note;
//   - ignored, where a failed call tells the program the same thing in
//     its own time (SIGPIPE: the write fails and the link counts as gone;
//     SIGXFSZ: the write fails with EFBIG and the save says so);
//   - ending: the handler writes the restore bytes prepared in advance,
//     puts the terminal's modes back and ends the program as the signal
//     would have, with the signal's own exit status.
// The handlers only write(2), fcntl(2) and tcsetattr(3); everything they
// need is prepared before the signal comes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

namespace vorn::signals {

// Every signal that can be caught and whose default action ends the
// process (with or without a core), real-time signals included.
std::span<const int> endingSignals();

// Every ending signal now gives the terminal back before the program ends,
// except those in `ignored`, which are ignored from now on. The actions
// found are kept for giveBack(). A caller that notes some of the signals
// installs its notes after this.
void takeOver(std::initializer_list<int> ignored);
// A write past the file-size limit (ulimit -f) fails with EFBIG, reported
// as any failed write is, instead of ending the program half-way through a
// file; for the whole run, in every mode.
void ignoreFileSizeLimit();

// Every signal this module has touched gets the action it had before
// takeOver() back; the notes are cleared and the restore is disarmed.
void giveBack();

// From now on sig only takes note. The handler does not restart the
// system call it interrupts: a wait returns early and looks at the notes.
void noteOn(int sig);
bool noted(int sig);
// The note, cleared as it is read.
bool take(int sig);
void clearNote(int sig);
// The signal does now what it does by default (a suspension stops here
// until the program is continued); then it is noted again.
void actAsDefault(int sig);

// The most restore bytes kept; a longer text is cut (a caller that may
// need more prepares a shorter fallback that fits).
inline constexpr std::size_t kMaxRestoreBytes = 4096;
// The bytes an ending signal writes first. Safe to call at any time: the
// handler sees either the old bytes or the new ones, never a mix.
void setRestoreBytes(std::string_view bytes);
// From now on an ending signal writes the restore bytes to outFd and, when
// modes is given, puts them back on ttyFd.
void armRestore(int outFd, int ttyFd, const termios* modes);
// Until the next armRestore an ending signal writes nothing (the terminal
// is given back already, or never was taken).
void disarmRestore();

// Signals held back while the program tests what they would change and
// then sleeps: blocked from construction on, and let in only inside wait()
// (ppoll under the mask from before), so that none slips in between the
// test and the sleep. The destructor puts the mask from before back.
class HeldSignals {
 public:
  struct Every {};
  explicit HeldSignals(std::initializer_list<int> held);
  explicit HeldSignals(Every);  // every signal that can be blocked
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals();

  // ppoll on fds under the mask from before: the held signals come in (and
  // end the wait) only here. Its result, with errno set on -1.
  int wait(pollfd* fds, nfds_t count, const timespec* timeout) const;
  // The mask from before with the held signals let through as well: for a
  // wait of the caller's own that must let them in even where they were
  // blocked when it started.
  const sigset_t& letThrough() const { return through_; }

 private:
  sigset_t before_{};
  sigset_t through_{};
};

// A child after fork, before it runs another program or a run of its own:
// every signal let in again, and those of toDefault back at their default
// action.
void freshForChild(std::initializer_list<int> toDefault);

// A signalfd (non-blocking, close-on-exec) that the signals of sigs come
// through, blocked from now on so that they come only there; -1 with errno
// where the system refuses one. For an event loop that sleeps in the
// kernel and reads its signals like any other descriptor.
int descriptorFor(std::initializer_list<int> sigs);

// The modes of the one raw setup the program uses, made from the modes the
// terminal had: bytes as they come, no echo, no translation either way,
// eight bits, each read returning as soon as a byte is there.
//   SignalKeys::Kept: Ctrl-C and Ctrl-Z stay the terminal's (SIGINT and
//     SIGTSTP, without flushing input); every other key the terminal would
//     act on itself (Ctrl-\ above all) is an ordinary key byte.
//   SignalKeys::Off: every byte is a key, Ctrl-C included.
enum class SignalKeys { Kept, Off };
termios rawModes(const termios& cooked, SignalKeys keys);

}  // namespace vorn::signals
