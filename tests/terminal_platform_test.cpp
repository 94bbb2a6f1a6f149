// The terminal platform on a pseudo-terminal whose other side the test
// plays: key tests, the wait for a key, the cursor question, the modes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "apply/apply.h"
#include "support/harness.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "support/temp_folder.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

struct Pty {
  Pty() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  void type(std::string_view bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Reads what the program wrote, so that its writes never block.
  std::string drain() const {
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  int master = -1, slave = -1;
};

// Waits until the condition holds, for at most 20 s.
template <typename F>
bool eventually(F condition) {
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The thread's scheduler state from /proc: 'S' while it sleeps in the kernel.
char threadState(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto close = all.rfind(')');
  return close == std::string::npos || close + 2 >= all.size() ? '?' : all[close + 2];
}

TEST(TerminalPlatform, AKeyTestIsTrueOnlyForBytesThatMakeAKey) {
  Pty pty;
  TerminalPlatform t(pty.slave);
  // Bytes that make no key: a character CP437 lacks, a sequence of no key,
  // a mouse report. Nothing to read, so the test says no, at once and again.
  const std::string noKeys = "\xe2\x82\xac\x1b[29~\x1b[M !!";
  pty.type(noKeys);
  ASSERT_TRUE(eventually([&] {
    int n = 0;
    return ioctl(pty.slave, FIONREAD, &n) == 0 && n == static_cast<int>(noKeys.size());
  }));
  EXPECT_FALSE(t.keyWaiting());
  EXPECT_FALSE(t.keyWaiting());
  pty.type("\xc3\xa4");
  ASSERT_TRUE(eventually([&] { return t.keyWaiting(); }));
  EXPECT_EQ(t.readKey(), 0x84);
  // A lone Esc is the Esc key once its delay is over.
  pty.type("\x1b");
  ASSERT_TRUE(eventually([&] { return t.keyWaiting(); }));
  EXPECT_EQ(t.readKey(), 27);
  // An arrow key that comes in two reads is one key.
  pty.type("\x1b[");
  pty.type("B");
  ASSERT_TRUE(eventually([&] { return t.keyWaiting(); }));
  EXPECT_EQ(t.readKey(), 0);
  EXPECT_EQ(t.readKey(), 80);
  EXPECT_FALSE(t.keyWaiting());
  t.restore();
  pty.drain();
}

void onTestSignal(int) {}

sighandler_t actionOf(int sig) {
  struct sigaction sa {};
  sigaction(sig, nullptr, &sa);
  return sa.sa_handler;
}

// The signal module takes every ending signal over and gives each back as
// it found it; a signal ignored from the start (nohup) stays ignored.
TEST(Signals, TakenOverAndGivenBackAsFound) {
  signal(SIGUSR1, onTestSignal);
  signal(SIGUSR2, SIG_IGN);
  signal(SIGALRM, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  signals::takeOver({SIGXFSZ});
  signals::noteOn(SIGWINCH);
  EXPECT_NE(actionOf(SIGUSR1), onTestSignal);
  EXPECT_NE(actionOf(SIGUSR1), SIG_DFL);
  EXPECT_EQ(actionOf(SIGALRM), actionOf(SIGUSR1)) << "one handler for every ending signal";
  EXPECT_EQ(actionOf(SIGUSR2), SIG_IGN) << "ignored from the start";
  EXPECT_EQ(actionOf(SIGXFSZ), SIG_IGN);
  raise(SIGWINCH);
  EXPECT_TRUE(signals::take(SIGWINCH));
  EXPECT_FALSE(signals::take(SIGWINCH)) << "taken once";
  signals::giveBack();
  EXPECT_EQ(actionOf(SIGUSR1), onTestSignal);
  EXPECT_EQ(actionOf(SIGUSR2), SIG_IGN);
  EXPECT_EQ(actionOf(SIGALRM), SIG_DFL);
  EXPECT_EQ(actionOf(SIGXFSZ), SIG_DFL);
  EXPECT_EQ(actionOf(SIGWINCH), SIG_DFL);
  signal(SIGUSR1, SIG_DFL);
  signal(SIGUSR2, SIG_DFL);
  const auto all = signals::endingSignals();
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                  SIGXFSZ, SIGPOLL, SIGSEGV, SIGRTMIN, SIGRTMAX})
    EXPECT_NE(std::find(all.begin(), all.end(), sig), all.end()) << sig;
  for (int sig : {SIGKILL, SIGSTOP, SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD, SIGURG})
    EXPECT_EQ(std::find(all.begin(), all.end(), sig), all.end()) << sig;
}

// The one raw mode, with and without the terminal's signal keys.
TEST(Signals, RawModesKeepOnlyWhatIsAskedFor) {
  Pty pty;
  termios cooked{};
  ASSERT_EQ(tcgetattr(pty.slave, &cooked), 0);
  for (const auto keys : {signals::SignalKeys::Kept, signals::SignalKeys::Off}) {
    const termios t = signals::rawModes(cooked, keys);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ECHONL | IEXTEN));
    EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ((t.c_lflag & ISIG) != 0, keys == signals::SignalKeys::Kept);
  }
}

// Keys that come faster than the program takes them: it holds a bounded
// number; the rest stays with the terminal, whose full buffer holds the
// sender back, and every key is still read in its turn.
TEST(TerminalPlatform, AKeyFloodIsHeldBoundedAndNoKeyIsLost) {
  Pty pty;
  fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  // Not cooked even before the start: a cooked terminal drops what goes
  // beyond its longest line itself.
  termios modes{};
  ASSERT_EQ(tcgetattr(pty.slave, &modes), 0);
  cfmakeraw(&modes);
  ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &modes), 0);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> written{0};
  std::thread flood([&] {
    const std::string keys(4096, 'a');
    while (!stop) {
      const ssize_t n = ::write(pty.master, keys.data(), keys.size());
      if (n > 0)
        written += static_cast<std::size_t>(n);
      else
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // The start reads while it waits for the answer to its cursor question.
  ASSERT_TRUE(eventually([&] { return written > 0; }));
  TerminalPlatform t(pty.slave);
  stop = true;
  flood.join();
  pty.drain();
  // At most the bound and what one read brings (a byte is at most two key bytes).
  EXPECT_LE(t.keysHeld(), 512u + 2 * 512u);
  EXPECT_GT(written.load(), 4u * 1536u) << "the flood was larger than the bound";
  std::size_t read = 0;
  while (t.keyWaiting()) {
    ASSERT_EQ(t.readKey(), 'a');
    ++read;
    ASSERT_LE(t.keysHeld(), 512u + 2 * 512u);
  }
  EXPECT_EQ(read, written.load());
  t.restore();
}

TEST(TerminalPlatform, ACursorQuestionWithoutAnswerCostsLittleAndALateAnswerIsNoKey) {
  Pty pty;
  const auto start = Clock::now();
  TerminalPlatform t(pty.slave);
  const auto took = Clock::now() - start;
  // Nothing answered: the start goes on well before the 750 ms it once took
  // (the wait itself is 100 ms; the bound leaves room for a loaded machine).
  EXPECT_LT(took, std::chrono::milliseconds(500));
  const std::string out = pty.drain();
  EXPECT_EQ(out.find("\x1b[6n"), 0u) << "the question was asked";
  // Without the answer, blanks to one short of the width and a return: a
  // line of its own whether the cursor stood at column 1 or not.
  EXPECT_NE(out.find("\x1b[6n" + std::string(79, ' ') + "\r"), std::string::npos) << ::testing::PrintToString(out);
  // The answer comes late, over a slow link, between keys: it is swallowed
  // whenever it comes ("CSI 1 ; 5 R" would otherwise be Ctrl-F3).
  pty.type("a\x1b[1;5Rb");
  ASSERT_TRUE(eventually([&] { return t.keyWaiting(); }));
  EXPECT_EQ(t.readKey(), 'a');
  EXPECT_EQ(t.readKey(), 'b');
  EXPECT_FALSE(t.keyWaiting());
  // Only one answer was asked for: the next one is the key.
  pty.type("\x1b[1;5R");
  ASSERT_TRUE(eventually([&] { return t.keyWaiting(); }));
  EXPECT_EQ(t.readKey(), 0);
  EXPECT_EQ(t.readKey(), 61);
  t.restore();
}

TEST(TerminalPlatform, RawModeLeavesOnlyCtrlCAndCtrlZToTheTerminal) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  TerminalPlatform t(pty.slave);
  termios raw{};
  ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
  EXPECT_TRUE(raw.c_lflag & ISIG);
  EXPECT_EQ(raw.c_cc[VINTR], 3);
  EXPECT_EQ(raw.c_cc[VSUSP], 26);
  EXPECT_FALSE(raw.c_lflag & (ICANON | IEXTEN | ECHO));
  EXPECT_FALSE(raw.c_iflag & (IXON | IXOFF));
  EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VLNEXT], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VDISCARD], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VWERASE], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VREPRINT], _POSIX_VDISABLE);
  // Ctrl-\ and the line-editing keys are key bytes like any other.
  pty.type("\x1c\x16\x0f\x12\x17\x15\x13\x11\x04\x7f");
  for (int want : {28, 22, 15, 18, 23, 21, 19, 17, 4, 8}) {
    ASSERT_TRUE(eventually([&] { return t.keyWaiting(); }));
    EXPECT_EQ(t.readKey(), want);
  }
  t.restore();
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_cc[VQUIT], before.c_cc[VQUIT]) << "the modes are given back";
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(TerminalPlatform, TheWaitForAKeySleepsUntilAKeyOrASignal) {
  Pty pty;
  TerminalPlatform t(pty.slave);
  std::atomic<pid_t> tid{0};
  std::atomic<bool> done{false};
  pthread_t thread{};
  // Bytes that make no key do not end the wait for a key.
  auto waitInThread = [&] {
    done = false;
    std::thread th([&] {
      tid = gettid();
      while (!t.keyWaiting() && !t.breakPending()) t.waitForKey();
      done = true;
    });
    thread = th.native_handle();
    return th;
  };
  {
    std::thread th = waitInThread();
    ASSERT_TRUE(eventually([&] { return tid != 0 && threadState(tid) == 'S'; }));
    pty.type("\xe2\x82\xac");  // no key: it sleeps on
    pty.type("x");
    th.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(t.readKey(), 'x');
  }
  {
    tid = 0;
    std::thread th = waitInThread();
    ASSERT_TRUE(eventually([&] { return tid != 0 && threadState(tid) == 'S'; }));
    EXPECT_FALSE(done);
    // Ctrl-Break (SIGINT) ends the sleep.
    pthread_kill(thread, SIGINT);
    th.join();
    EXPECT_TRUE(t.breakPending());
  }
  t.restore();
}

// The viewing mode's last wait sleeps in the platform instead of asking
// for a key over and over.
TEST(TerminalPlatform, TheViewingModesLastWaitSleepsInThePlatform) {
  testing::Harness h;
  h.platform.pushKeys(buildSettings().viewingPassword + "\r");
  h.platform.pushKeysAt(60000, "k");
  std::unique_ptr<FileLayer> files = makeSystemFileLayer();
  const TempFolder scratch("wait");
  const std::string dir = scratch.path;
  {
    std::ofstream f(dir + "/A.VAF", std::ios::binary);
    f << std::string(applicationFileHeader) << std::string(4000, 'x');
  }
  Context ctx(h.console, *files, buildSettings(), {"view", dir + "/A.VAF"});
  const int before = h.platform.keyTests;
  try {
    runViewingMode(ctx);
    ADD_FAILURE() << "the viewing mode returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  EXPECT_GE(h.platform.nowMs, 60000u) << "it waited for the key";
  EXPECT_LE(h.platform.keyTests - before, 4) << "the key is asked for only when one may have come";
  EXPECT_GE(h.platform.keyWaits, 1);
  EXPECT_EQ(h.platform.keysLeft(), 1u) << "the key stays unread";
}

}  // namespace
}  // namespace vorn
