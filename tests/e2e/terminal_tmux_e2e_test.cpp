// The program run from a shell prompt in tmux: the farewell below the
// prompt, suspension with Ctrl-Z and fg, and a key left for the shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/tmux_session.h"
#include "platform/render.h"
#include "state/settings.h"

namespace vorn::e2e {
namespace {

const std::string kCommand = std::string(VORNAPP_BINARY);

void answerYes(TmuxSession& t) {
  ASSERT_TRUE(t.waitForText("Do you wear sportshoes (Y/N) ?")) << t.capture();
  t.type("y");
  t.keys({"Enter"});
}

void quitYes(TmuxSession& t) {
  t.keys({"Left"});
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("Nah")) << t.capture();
  t.keys({"Enter"});
}

TEST(TerminalTmux, FarewellBelowThePromptInColourThenTheShell) {
  TmuxSession t;
  t.type(kCommand + "; echo rc=$?");
  t.keys({"Enter"});
  answerYes(t);
  ASSERT_TRUE(t.waitForText("Apply as...")) << t.capture();
  quitYes(t);
  ASSERT_TRUE(t.waitForText("rc=0")) << t.capture();
  const std::string pane = t.capture();
  const std::string expected = "$ " + kCommand + "; echo rc=$?\nDo you wear sportshoes (Y/N) ? Y\n"
                               "Thank you for using the VORN Application Maker 3.00\nrc=0\n$";
  EXPECT_EQ(pane.rfind(expected, 0), 0u) << pane;
  // Green, then light green, on the shell's own background: tmux's
  // 256-colour entry gets each VGA colour as its fixed index.
  const std::string coloured = t.capture(true);
  const std::string green = "\x1b[38;5;" + std::to_string(xtermIndexOf(2)) + "m";
  const std::string lightGreen = "\x1b[38;5;" + std::to_string(xtermIndexOf(10)) + "m";
  EXPECT_NE(coloured.find(green + "Thank you for using the " + lightGreen + "VORN Application Maker 3.00"),
            std::string::npos)
      << coloured;
}

TEST(TerminalTmux, CtrlZSuspendsAndFgDrawsThePageAgain) {
  TmuxSession t;
  t.type(kCommand + "; echo rc=$?");
  t.keys({"Enter"});
  answerYes(t);
  ASSERT_TRUE(t.waitForText("Apply as...")) << t.capture();
  t.keys({"Right"});
  t.keys({"C-z"});
  ASSERT_TRUE(t.waitForText("Stopped")) << t.capture();
  const std::string stopped = t.capture();
  EXPECT_EQ(stopped.find("Apply as..."), std::string::npos) << "the shell's screen is back\n" << stopped;
  EXPECT_NE(stopped.find("Do you wear sportshoes (Y/N) ? Y"), std::string::npos) << stopped;
  t.type("fg");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("Apply as...")) << t.capture();
  ASSERT_TRUE(t.waitForText("Ansi Artwork")) << t.capture();
  // The program goes on where it was: About is current; Left, Left is Quit.
  t.keys({"Left"});
  quitYes(t);
  ASSERT_TRUE(t.waitForText("Thank you for using the VORN Application Maker 3.00")) << t.capture();
}

// Whether this process may put bytes back into a terminal's input
// (TIOCSTI): Linux turns it off for all but root with dev.tty.legacy_tiocsti=0.
bool mayGiveKeysBack() {
  std::ifstream f("/proc/sys/dev/tty/legacy_tiocsti");
  int on = 1;
  return !(f >> on) || on != 0 || geteuid() == 0;
}

TEST(TerminalTmux, TheKeyThatEndsTheViewingModeGoesToTheShell) {
  // The program reads the key to know that it is one, and gives it back.
  if (!mayGiveKeysBack()) GTEST_SKIP() << "TIOCSTI is turned off on this system";
  const std::string dir = std::filesystem::temp_directory_path() / ("vornapp-view-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir + "/T.VAF", std::ios::binary);
    f << std::string(61, 'h') << '\x1a';
    for (int i = 0; i < 2000; ++i) f << 'Z' << '\x1f';
  }
  TmuxSession t(dir);
  t.type(kCommand + " view T.VAF; echo rc=$?");
  t.keys({"Enter"});
  answerYes(t);
  ASSERT_TRUE(t.waitForText("Viewing mode password please")) << t.capture();
  t.type(buildSettings().viewingPassword);
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText(std::string(80, 'Z'))) << t.capture();
  t.type("x");
  ASSERT_TRUE(t.waitForText("rc=0")) << t.capture();
  // The x is the start of the shell's next command line (typed while the
  // terminal did not echo, so it shows once the command runs).
  t.type("yz");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("xyz: not found")) << t.capture();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vorn::e2e
