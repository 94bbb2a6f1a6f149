// Keys as terminals, boards and BBS clients really send them, through the
// real program: Enter in its four forms, Backspace as 08 with Delete as 7F,
// and keys typed before the program has taken the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/door_session.h"
#include "e2e/e2e_session.h"
#include "e2e/form_steps.h"

namespace vorn::e2e {
namespace {

// The text of n cells from (x, y) of a saved application file.
std::string cellText(const std::string& file, int x, int y, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const std::size_t at = 62 + static_cast<std::size_t>(((y - 1) * 80 + (x - 1 + i)) * 2);
    if (at < file.size()) out.push_back(file[at]);
  }
  return out;
}

// "y" and Enter typed before the program has the terminal: the terminal
// is still cooked, echoes them and turns the Enter into LF, which the
// program then takes as Enter.
TEST(TypedAhead, TheAnswerTypedBeforeTheStartIsTaken) {
  SessionOptions o;
  o.binary = "/bin/sh";
  E2eSession s({"-c", "sleep 0.5; exec \"$0\"", VORNAPP_BINARY}, o);
  s.send("y\r");
  ASSERT_TRUE(s.waitForAltScreen(true)) << s.dump();
  ASSERT_TRUE(s.waitForText(" Apply as...     About VORN      Ansi Artwork    Info            Quit")) << s.dump();
  s.send("\x1b[D\r");
  ASSERT_TRUE(s.waitForText("Nah")) << s.dump();
  s.send("\r");
  EXPECT_EQ(s.exitCode(), 0) << s.dump();
}

struct KeysCase {
  const char* name;
  std::string enter;
  std::string handleKeys;
  std::string handle;  // as saved, 20 cells
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

std::vector<KeysCase> keysCases() {
  return {
      {"CR", "\r", "Zeb Quarrow", "Zeb Quarrow         "},
      {"CR_NUL", std::string("\r\0", 2), "Zeb Quarrow", "Zeb Quarrow         "},
      {"CR_LF", "\r\n", "Zeb Quarrow", "Zeb Quarrow         "},
      {"LF", "\n", "Zeb Quarrow", "Zeb Quarrow         "},
      // As SyncTERM types it: Backspace 08, Delete 7F.
      {"Backspace08_Delete7F", "\r", "Joe\b\x1b[H\x7f", "o                   "},
      // As an xterm-based client types it: Backspace 7F.
      {"Backspace7F", "\r", "Joe\x7f", "Jo                  "},
  };
}

class DoorKeys : public ::testing::TestWithParam<KeysCase> {};

// Over standard I/O as a board passes its caller's bytes on unfiltered
// (pipes), over a socket, and from a terminal (a pty): the same
// application is saved.
TEST_P(DoorKeys, EveryFormOfEnterSavesTheSameApplication) {
  const KeysCase& c = GetParam();
  // The form filled in with the case's keys and saved as JOE; then Ctrl-C.
  auto fillInAndSave = [&c](auto& s, TempDir& dir) {
    ASSERT_NO_FATAL_FAILURE(toTheSaveQuestion(s, c.enter, c.handleKeys)) << s.dump();
    s.send("joe" + c.enter);
    ASSERT_TRUE(s.waitForText("Saving JOE.VAF...Done.")) << s.dump();
    const std::string file = dir.read("JOE.VAF");
    ASSERT_EQ(file.size(), 4062u);
    EXPECT_EQ(cellText(file, 16, 7, 20), c.handle);
    EXPECT_EQ(cellText(file, 16, 8, 20), "Joe Average         ");
    s.send("\x03");
    EXPECT_EQ(s.exitCode(), 255);
  };
  // Pipes, and a socket on standard input (which speaks telnet).
  for (const DoorLinkKind link : {DoorLinkKind::Pipes, DoorLinkKind::StdioSocket}) {
    SCOPED_TRACE(link == DoorLinkKind::Pipes ? "pipes" : "socket");
    TempDir dir;
    DoorSessionOptions o;
    o.link = link;
    o.workdir = dir.path;
    o.dropFile = false;
    o.extraArgs = {"--dir", dir.path};
    DoorSession s(o);
    fillInAndSave(s, dir);
  }
  {
    SCOPED_TRACE("pty");
    TempDir dir;
    SessionOptions o;
    o.workdir = dir.path;
    E2eSession s({"--door", "--charset", "utf8", "--dir", dir.path}, o);
    fillInAndSave(s, dir);
  }
}

INSTANTIATE_TEST_SUITE_P(AsLinksSendThem, DoorKeys, ::testing::ValuesIn(keysCases()),
                         [](const ::testing::TestParamInfo<KeysCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vorn::e2e
