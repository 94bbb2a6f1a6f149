// Signals sent to the real program in a real terminal emulator: each one
// that would end it gives the terminal back whole (the main screen, the
// cursor shown in its default shape, the modes it had) and ends with the
// signal's own status, or is ignored where a failed call says the same.
// And a save under a limit on the file size.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/door_session.h"
#include "e2e/e2e_session.h"
#include "e2e/form_steps.h"
#include "support/temp_folder.h"

namespace vorn::e2e {
namespace {

constexpr const char* kQuestion = "Do you wear sportshoes (Y/N) ? ";
constexpr const char* kMenuBar = " Apply as...     About VORN      Ansi Artwork    Info            Quit";

// The program started through a shell that writes the terminal's name to a
// file and then becomes the program (so that the signal reaches it, not the
// shell); the test opens the terminal itself and so can read its modes
// once the program has gone.
struct WatchedRun {
  explicit WatchedRun(std::vector<std::string> programArgs = {}, const std::string& first = "")
      : ttyFile(dir.path + ".tty") {
    SessionOptions o;
    o.before = "$ vornapp\n";
    o.workdir = dir.path;
    o.binary = "/bin/sh";
    // No core files: the folder must hold only what the program left.
    std::vector<std::string> args{"-c", "ulimit -c 0; " + first + "tty > \"$1\"; shift; exec \"$0\" \"$@\"",
                                  VORNAPP_BINARY, ttyFile};
    args.insert(args.end(), programArgs.begin(), programArgs.end());
    session = std::make_unique<E2eSession>(args, o);
  }
  ~WatchedRun() {
    if (tty >= 0) close(tty);
    std::remove(ttyFile.c_str());
  }
  // Opens the program's terminal from this side; false when it cannot.
  bool openTerminal() {
    std::string name;
    if (!session->waitUntil([&] {
          name = readWholeFile(ttyFile);
          return !name.empty() && name.back() == '\n';
        }))
      return false;
    name.pop_back();
    tty = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return tty >= 0;
  }
  termios modes() const {
    termios t{};
    tcgetattr(tty, &t);
    return t;
  }

  TempDir dir;
  std::string ttyFile;
  std::unique_ptr<E2eSession> session;
  int tty = -1;
};

// The terminal as the program found it: cooked, echoing, with its signal keys.
::testing::AssertionResult cookedWithEcho(const termios& t) {
  if ((t.c_lflag & ECHO) == 0) return ::testing::AssertionFailure() << "no echo";
  if ((t.c_lflag & ICANON) == 0) return ::testing::AssertionFailure() << "not canonical";
  if ((t.c_lflag & ISIG) == 0) return ::testing::AssertionFailure() << "no signal keys";
  if ((t.c_iflag & ICRNL) == 0) return ::testing::AssertionFailure() << "no CR-to-LF";
  if ((t.c_oflag & OPOST) == 0) return ::testing::AssertionFailure() << "no output processing";
  return ::testing::AssertionSuccess();
}

struct SignalCase {
  const char* name;
  int sig;
  bool ignored;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class TerminalSignals : public ::testing::TestWithParam<SignalCase> {};

// Each signal sent at the menu bar.
TEST_P(TerminalSignals, GiveTheTerminalBackWhole) {
  const SignalCase c = GetParam();
  WatchedRun run;
  E2eSession& s = *run.session;
  ASSERT_TRUE(run.openTerminal()) << s.dump();
  ASSERT_TRUE(s.waitForText(kQuestion)) << s.dump();
  s.send("y\r");
  ASSERT_TRUE(s.waitForAltScreen(true)) << s.dump();
  ASSERT_TRUE(s.waitForText(kMenuBar)) << s.dump();
  ASSERT_TRUE(s.waitUntil([&] { return !s.cursor().visible; })) << s.dump();
  const termios raw = run.modes();
  EXPECT_FALSE(cookedWithEcho(raw));
  const std::size_t before = s.output().size();

  s.signalProgram(c.sig == 0 ? SIGRTMIN : c.sig);
  if (c.ignored) {
    // Nothing happens; the program answers its keys and ends as it would.
    s.send(keys::kLeft);  // to Quit
    s.send("\r");
    ASSERT_TRUE(s.waitForText("Nah")) << s.dump();
    s.send("\r");
    EXPECT_EQ(s.exitCode(), 0) << s.dump();
  } else {
    EXPECT_EQ(s.exitCode(), c.sig == SIGINT ? 255 : 128 + (c.sig == 0 ? SIGRTMIN : c.sig)) << s.dump();
  }
  EXPECT_FALSE(s.altScreen()) << s.dump();
  EXPECT_TRUE(s.cursor().visible) << s.dump();
  // The shape goes back to the terminal's default (libvterm: a block).
  const std::string after = s.output().substr(before);
  EXPECT_NE(after.find("\x1b[0 q"), std::string::npos) << ::testing::PrintToString(after);
  EXPECT_EQ(s.cursor().shape, 1);
  EXPECT_TRUE(cookedWithEcho(run.modes()));
  EXPECT_NE(s.rowText(2).find(std::string(kQuestion) + "Y"), std::string::npos) << s.dump();
  EXPECT_EQ(run.dir.files(), std::vector<std::string>{}) << "no file left behind";
}

INSTANTIATE_TEST_SUITE_P(
    EveryEndingSignal, TerminalSignals,
    ::testing::Values(SignalCase{"HUP", SIGHUP, false}, SignalCase{"INT", SIGINT, false},
                      SignalCase{"QUIT", SIGQUIT, false}, SignalCase{"TERM", SIGTERM, false},
                      SignalCase{"USR1", SIGUSR1, false}, SignalCase{"USR2", SIGUSR2, false},
                      SignalCase{"PIPE", SIGPIPE, true}, SignalCase{"ALRM", SIGALRM, false},
                      SignalCase{"VTALRM", SIGVTALRM, false}, SignalCase{"PROF", SIGPROF, false},
                      SignalCase{"XCPU", SIGXCPU, false}, SignalCase{"XFSZ", SIGXFSZ, true},
                      SignalCase{"POLL", SIGPOLL, false}, SignalCase{"SEGV", SIGSEGV, false},
                      SignalCase{"ABRT", SIGABRT, false}, SignalCase{"SYS", SIGSYS, false},
                      SignalCase{"RTMIN", 0, false}),
    [](const ::testing::TestParamInfo<SignalCase>& i) { return std::string(i.param.name); });

// The door tried in a terminal by its sysop: the modes come back too.
TEST(DoorSignals, AnEndingSignalGivesTheSysopsTerminalBack) {
  for (const int sig : {SIGUSR1, SIGALRM, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(sig);
    WatchedRun run({"--door", "--charset", "utf8", "--dir", "."});
    E2eSession& s = *run.session;
    ASSERT_TRUE(run.openTerminal()) << s.dump();
    ASSERT_TRUE(s.waitForText("Do you wear sportshoes (Y/N) ?")) << s.dump();
    s.send("y\r");
    ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
    EXPECT_FALSE(cookedWithEcho(run.modes()));
    s.signalProgram(sig);
    EXPECT_EQ(s.exitCode(), 128 + sig);
    EXPECT_TRUE(s.cursor().visible) << s.dump();
    EXPECT_TRUE(cookedWithEcho(run.modes()));
  }
}

// Under a limit on the file size (ulimit -f 2: 1 or 2 KB, less than the
// 4062 bytes of a file), the save fails with EFBIG, says so and leaves
// nothing behind; the program goes on.
TEST(FileSizeLimit, ASaveInTheTerminalSaysFileTooLargeAndLeavesNothing) {
  TempDir dir;
  SessionOptions o;
  o.workdir = dir.path;
  o.binary = "/bin/sh";
  E2eSession s({"-c", "ulimit -f 2; exec \"$0\"", VORNAPP_BINARY}, o);
  ASSERT_NO_FATAL_FAILURE(toTheSaveQuestion(s)) << s.dump();
  s.send("joe\r");
  ASSERT_TRUE(s.waitForTextAt(2, "Cannot save JOE.VAF: File too large")) << s.dump();
  EXPECT_TRUE(s.running()) << "the form is not lost";
  EXPECT_EQ(dir.files(), std::vector<std::string>{});
}

TEST(FileSizeLimit, ASaveInTheDoorSaysFileTooLargeAndLeavesNothing) {
  TempDir dir;
  DoorSessionOptions o;
  o.link = DoorLinkKind::Socket;
  o.workdir = dir.path;
  o.extraArgs = {"--dir", dir.path};
  o.shellFirst = "ulimit -f 2";
  DoorSession s(o);
  ASSERT_NO_FATAL_FAILURE(toTheSaveQuestion(s)) << s.dump();
  s.send("joe\r");
  ASSERT_TRUE(s.waitForText("Cannot save JOE.VAF: File too large")) << s.dump();
  EXPECT_TRUE(s.running()) << "the caller goes on";
  EXPECT_EQ(dir.files(), std::vector<std::string>{"DOOR32.SYS"}) << "only the drop file";
  s.send("\x03");
  EXPECT_EQ(s.exitCode(), 255);
}

}  // namespace
}  // namespace vorn::e2e
