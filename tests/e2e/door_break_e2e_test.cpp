// Ctrl-C is Ctrl-Break at every moment: typed in the start-up typewriter,
// a curtain, a dissolve, the prompt, a form field or the save dialog, it
// ends the program with 255 within 100 ms, in the door over a socket (a
// client that answers the door's requests) and in the terminal under
// libvterm, the terminal given back. In the door, during the charset probe
// too; there a client that never answers is waited for no longer than the
// bound on the last answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/door_fixture.h"
#include "e2e/door_session.h"
#include "e2e/e2e_session.h"
#include "e2e/form_steps.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Moment {
  const char* what;
  std::vector<std::string> keys;   // each followed by the text waited for after it
  std::vector<std::string> waits;  // empty: the screen changes
  bool toSaveQuestion = false;     // the whole form first
};

const std::vector<Moment>& moments() {
  static const std::vector<Moment> m = {
      {"the start-up typewriter", {}, {}},
      {"a curtain", {"y\r"}, {""}},
      {"a dissolve", {"y\r", "\x1b[C\x1b[C\r", "\r"}, {"Apply as...", "Tarkos", ""}},
      {"the prompt", {"y\r", "\x1b[C\x1b[C\r", "\r"}, {"Apply as...", "Tarkos", "Tap ENTER"}},
      {"a form field", {"y\r", "\r\r", "Zeb Qu"}, {"Apply as...", "Artist Application", "Zeb Qu"}},
      {"the save dialog", {}, {}, true},
  };
  return m;
}

// Takes the session to the moment, types Ctrl-C there and says how long
// the program took to end; the exit code in *code.
template <typename Session>
long long breakAt(Session& s, const Moment& m, int* code) {
  if (m.toSaveQuestion) {
    toTheSaveQuestion(s);
    if (testing::Test::HasFatalFailure()) return -1;
  } else {
    EXPECT_TRUE(s.waitForText("Do you")) << s.dump();
    for (std::size_t i = 0; i < m.keys.size(); ++i) {
      const std::string shown = s.screenText();
      s.send(m.keys[i]);
      if (!m.waits[i].empty())
        EXPECT_TRUE(s.waitForText(m.waits[i])) << m.what << "\n" << s.dump();
      else
        EXPECT_TRUE(s.waitUntil([&] { return s.screenText() != shown; })) << m.what;
    }
  }
  EXPECT_TRUE(s.running()) << m.what << ": still at work";
  const auto start = Clock::now();
  s.send("\x03");
  while (!s.waitForExit(1ms) && Clock::now() - start < 10s) {
  }
  const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  *code = s.exitCode();
  return took;
}

TEST(BreakE2e, CtrlCEndsTheDoorAtEveryMoment) {
  for (const Moment& m : moments()) {
    SCOPED_TRACE(m.what);
    TempDir dir;
    DoorSessionOptions o = socketDoorIn(dir, {"--dir", dir.path + "/apps"});
    o.answersCursor = true;
    DoorSession s(o);
    int code = 0;
    const long long took = breakAt(s, m, &code);
    if (HasFatalFailure()) return;
    EXPECT_EQ(code, 255);
    EXPECT_LE(took, 100) << "ms from Ctrl-C to the end";
    EXPECT_NE(s.screenText().find("^C"), std::string::npos) << s.dump();
  }
}

TEST(BreakE2e, CtrlCEndsTheTerminalModeAtEveryMoment) {
  for (const Moment& m : moments()) {
    SCOPED_TRACE(m.what);
    TempDir dir;
    SessionOptions o;
    o.workdir = dir.path;
    E2eSession s({}, o);
    int code = 0;
    const long long took = breakAt(s, m, &code);
    if (HasFatalFailure()) return;
    EXPECT_EQ(code, 255);
    EXPECT_LE(took, 100) << "ms from Ctrl-C to the end";
    // The terminal is given back: the normal screen, the cursor shown.
    EXPECT_FALSE(s.altScreen());
    EXPECT_TRUE(s.cursor().visible);
  }
}

// Ctrl-C typed at once by a client that never answers the charset probe:
// never a key (no heart in the answer), the door ends with 255 once the
// bound on the answers still out has passed; with a client that answers,
// within 100 ms.
TEST(BreakE2e, CtrlCDuringTheCharsetProbe) {
  for (const bool answers : {false, true}) {
    SCOPED_TRACE(answers ? "answers" : "never answers");
    TempDir dir;
    DoorSessionOptions o = socketDoorIn(dir, {"--charset", "auto"});
    o.answersCursor = answers;
    DoorSession s(o);
    const auto start = Clock::now();
    s.send("\x03");
    ASSERT_TRUE(s.waitForExit(5s)) << s.dump();
    const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(s.exitCode(), 255);
    EXPECT_LE(took, answers ? 100 : 2100);
    EXPECT_EQ(s.screenText().find("\u2665"), std::string::npos) << "Ctrl-C typed as a key\n" << s.dump();
  }
}

}  // namespace
}  // namespace vorn::e2e
