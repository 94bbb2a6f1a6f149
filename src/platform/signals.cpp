#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorn::signals {

namespace {

// What the handlers share with the program: the one piece of process-wide
// state there is, since a handler can reach nothing else. Each field is
// written by the program only while the handlers cannot be misled by it
// (the restore bytes are double-buffered; a byte of `armed` decides).
struct HandlerState {
  volatile sig_atomic_t notes[NSIG] = {};
  volatile sig_atomic_t armed = 0;
  int outFd = -1;
  int ttyFd = -1;
  bool hasModes = false;
  termios modes{};
  char restore[2][kMaxRestoreBytes] = {};
  volatile sig_atomic_t restoreLength[2] = {0, 0};
  volatile sig_atomic_t restoreIndex = 0;
  // The actions found before the module changed them, for giveBack().
  struct sigaction before[NSIG] = {};
  bool touched[NSIG] = {};
  // endingSignals(), listed once.
  int ending[NSIG] = {};
  std::size_t endingCount = 0;
};

HandlerState state;

// The signals of the standard whose default action ends the process; the
// real-time ones are added at run time (SIGRTMIN is not a constant).
constexpr int kStandardEnding[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
    SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#elif defined(SIGIO)
    SIGIO,
#endif
#if defined(SIGPWR) && (!defined(SIGINFO) || SIGPWR != SIGINFO)
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

bool valid(int sig) { return sig > 0 && sig < NSIG; }

void listEnding() {
  bool ends[NSIG] = {};
  for (const int s : kStandardEnding)
    if (valid(s)) ends[s] = true;
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    if (valid(s)) ends[s] = true;
#endif
  for (int s = 1; s < NSIG; ++s)
    if (ends[s]) state.ending[state.endingCount++] = s;
}

// Writes what the terminal takes within a short while and no more: a
// terminal that has stopped reading must not keep the program from ending.
void writeBounded(int fd, const char* data, std::size_t length) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int waits = 0;
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && waits < 20) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 10);
      ++waits;
      continue;
    }
    break;
  }
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags);
}

extern "C" void onEnding(int sig) {
  const int savedErrno = errno;
  if (state.armed) {
    state.armed = 0;
    const int i = state.restoreIndex;
    if (state.outFd >= 0 && state.restoreLength[i] > 0)
      writeBounded(state.outFd, state.restore[i], static_cast<std::size_t>(state.restoreLength[i]));
    if (state.hasModes && state.ttyFd >= 0) tcsetattr(state.ttyFd, TCSANOW, &state.modes);
  }
  errno = savedErrno;
  // The handler was reset on entry and the signal is not blocked in it:
  // it now does what it always does.
  raise(sig);
}

extern "C" void onNote(int sig) {
  if (valid(sig)) state.notes[sig] = 1;
}

void install(int sig, void (*handler)(int), int flags) {
  if (!valid(sig)) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  struct sigaction old {};
  if (sigaction(sig, &sa, &old) != 0) return;
  if (!state.touched[sig]) {
    state.before[sig] = old;
    state.touched[sig] = true;
  }
}

}  // namespace

std::span<const int> endingSignals() {
  if (state.endingCount == 0) listEnding();
  return {state.ending, state.endingCount};
}

void takeOver(std::initializer_list<int> ignored) {
  for (const int sig : endingSignals()) {
    // A signal ignored from the start (nohup, a background job of a shell)
    // stays ignored: whoever started the program asked for that.
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN && !state.touched[sig]) continue;
    if (std::find(ignored.begin(), ignored.end(), sig) != ignored.end())
      install(sig, SIG_IGN, 0);
    else
      install(sig, onEnding, SA_RESETHAND | SA_NODEFER);
  }
}

void ignoreFileSizeLimit() { ::signal(SIGXFSZ, SIG_IGN); }

HeldSignals::HeldSignals(std::initializer_list<int> held) {
  sigset_t block;
  sigemptyset(&block);
  for (int s : held) sigaddset(&block, s);
  ::pthread_sigmask(SIG_BLOCK, &block, &before_);
  through_ = before_;
  for (int s : held) sigdelset(&through_, s);
}

HeldSignals::HeldSignals(Every) {
  sigset_t block;
  sigfillset(&block);
  ::pthread_sigmask(SIG_BLOCK, &block, &before_);
  sigemptyset(&through_);
}

HeldSignals::~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

int HeldSignals::wait(pollfd* fds, nfds_t count, const timespec* timeout) const {
  return ::ppoll(fds, count, timeout, &before_);
}

void freshForChild(std::initializer_list<int> toDefault) {
  // The actions first: a signal held until now then comes to its default.
  for (int s : toDefault) ::signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

int descriptorFor(std::initializer_list<int> sigs) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : sigs) sigaddset(&set, s);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  return ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

void giveBack() {
  disarmRestore();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!state.touched[sig]) continue;
    sigaction(sig, &state.before[sig], nullptr);
    state.touched[sig] = false;
    state.notes[sig] = 0;
  }
}

void noteOn(int sig) {
  if (!valid(sig)) return;
  state.notes[sig] = 0;
  install(sig, onNote, 0);  // no SA_RESTART: waits return early and see the note
}

bool noted(int sig) { return valid(sig) && state.notes[sig] != 0; }

bool take(int sig) {
  if (!noted(sig)) return false;
  state.notes[sig] = 0;
  return true;
}

void clearNote(int sig) {
  if (valid(sig)) state.notes[sig] = 0;
}

void actAsDefault(int sig) {
  if (!valid(sig)) return;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  sigaction(sig, &dfl, &mine);
  raise(sig);
  sigaction(sig, &mine, nullptr);
}

void setRestoreBytes(std::string_view bytes) {
  const int next = 1 - state.restoreIndex;
  const std::size_t n = std::min(bytes.size(), kMaxRestoreBytes);
  std::memcpy(state.restore[next], bytes.data(), n);
  state.restoreLength[next] = static_cast<sig_atomic_t>(n);
  state.restoreIndex = next;
}

void armRestore(int outFd, int ttyFd, const termios* modes) {
  state.armed = 0;
  state.outFd = outFd;
  state.ttyFd = ttyFd;
  state.hasModes = modes != nullptr;
  if (modes != nullptr) state.modes = *modes;
  state.armed = 1;
}

void disarmRestore() { state.armed = 0; }

termios rawModes(const termios& cooked, SignalKeys keys) {
  termios t = cooked;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (keys == SignalKeys::Kept) {
    // Of the keys the terminal acts on itself only Ctrl-C (SIGINT) and
    // Ctrl-Z (SIGTSTP) stay; the quit character would end the program.
    // (VEOF and VEOL are left alone: they mean nothing without ICANON, and
    // some systems keep VMIN and VTIME in their places.)
#ifdef _POSIX_VDISABLE
    constexpr cc_t kDisabled = _POSIX_VDISABLE;
#else
    constexpr cc_t kDisabled = 0;
#endif
    for (const int k : {VQUIT, VERASE, VKILL, VSTART, VSTOP,
#ifdef VLNEXT
                        VLNEXT,
#endif
#ifdef VDISCARD
                        VDISCARD,
#endif
#ifdef VREPRINT
                        VREPRINT,
#endif
#ifdef VWERASE
                        VWERASE,
#endif
#ifdef VSTATUS
                        VSTATUS,
#endif
#ifdef VDSUSP
                        VDSUSP,
#endif
#ifdef VSWTC
                        VSWTC,
#endif
         })
      t.c_cc[k] = kDisabled;
    t.c_cc[VINTR] = 3;
    t.c_cc[VSUSP] = 26;
    t.c_lflag |= ISIG | NOFLSH;
  }
  return t;
}

}  // namespace vorn::signals
