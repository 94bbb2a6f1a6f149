// The real program in a real terminal emulator, compared cell by cell with
// the page the model shows for the same keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/e2e_session.h"
#include "e2e/model_run.h"
#include "pictures/pictures.h"

namespace vorn::e2e {
namespace {

constexpr const char* kQuestion = "Do you wear sportshoes (Y/N) ? ";
constexpr const char* kPrompt = "$ vornapp\n";

SessionOptions fromPrompt(bool trueColour = false) {
  SessionOptions o;
  o.before = kPrompt;
  o.trueColour = trueColour;
  return o;
}

// Answers the question and waits for the menu bar on the alternate screen.
void toMainScreen(E2eSession& s) {
  ASSERT_TRUE(s.waitForText(kQuestion)) << s.dump();
  s.send("y");
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForAltScreen(true)) << s.dump();
  const ScreenImage want = modelPageAfter("y\r");
  std::string why;
  ASSERT_TRUE(s.waitUntil([&] { return s.matches(want); })) << (s.matches(want, 1, 25, false, &why), why);
}

// Waits until the screen equals the page the model shows after the keys.
::testing::AssertionResult showsModel(E2eSession& s, const std::string& keys) {
  const ScreenImage want = modelPageAfter(keys);
  if (s.waitUntil([&] { return s.matches(want); })) return ::testing::AssertionSuccess();
  std::string why;
  s.matches(want, 1, 25, false, &why);
  return ::testing::AssertionFailure() << why;
}

TEST(TerminalE2e, QuestionInlineMenusQuitAndFarewellBelowThePrompt) {
  for (bool trueColour : {false, true}) {
    SCOPED_TRACE(trueColour ? "24-bit colour" : "16 colours");
    E2eSession s({}, fromPrompt(trueColour));
    ASSERT_TRUE(s.waitForTextAt(2, kQuestion)) << s.dump();
    // Inline, on the line below the prompt, in the typewriter's final blue
    // on the user's own background, the cursor after it.
    EXPECT_FALSE(s.altScreen());
    EXPECT_EQ(s.rowText(1).substr(0, 9), "$ vornapp");
    ASSERT_TRUE(s.waitUntil([&] { return s.cell(32, 2).bg == 3 && s.cursor().x == 32; })) << s.dump();
    EXPECT_EQ(s.cursor().y, 2);
    EXPECT_TRUE(s.cursor().visible);
    EXPECT_EQ(s.cell(1, 2).fg, 1);
    EXPECT_EQ(s.cell(1, 2).bg, -1);

    s.send("y");
    ASSERT_TRUE(s.waitForTextAt(2, std::string(kQuestion) + "Y")) << s.dump();
    s.send(keys::kEnter);
    ASSERT_TRUE(s.waitForAltScreen(true));
    // The main screen: title frame, menu bar and the Backdrop, exactly.
    ASSERT_TRUE(showsModel(s, "y\r"));
    std::string why;
    EXPECT_TRUE(s.matches(pictures::main(), 4, 25, false, &why)) << why;
    EXPECT_FALSE(s.matches(pictures::main(), 2, 2));  // the bar is drawn over the frame
    EXPECT_FALSE(s.cursor().visible);
    const ScreenImage mainScreen = modelPageAfter("y\r");

    // Apply's pull-down, moved sideways to About's, closed with Esc.
    s.send(keys::kEnter);
    ASSERT_TRUE(showsModel(s, "y\r\r"));
    s.send(keys::kRight);
    ASSERT_TRUE(showsModel(s, "y\r\r" + pcKey(77)));
    s.send(keys::kEsc);
    ASSERT_TRUE(showsModel(s, "y\r\r" + pcKey(77) + "\x1b"));
    // Back to Apply on the bar: the page is the main screen again.
    s.send(keys::kLeft);
    ASSERT_TRUE(s.waitUntil([&] { return s.matches(mainScreen); })) << s.dump();

    // Quit, Yes: the shell's screen is back with the farewell below.
    s.send(keys::kLeft);
    s.send(keys::kEnter);
    ASSERT_TRUE(showsModel(s, "y\r" + pcKey(75) + "\r"));
    s.send(keys::kEnter);
    EXPECT_EQ(s.exitCode(), 0);
    EXPECT_FALSE(s.altScreen());
    EXPECT_EQ(s.rowText(1).substr(0, 9), "$ vornapp");
    EXPECT_NE(s.rowText(2).find(std::string(kQuestion) + "Y"), std::string::npos) << s.dump();
    EXPECT_EQ(s.rowText(3).substr(0, 51), "Thank you for using the VORN Application Maker 3.00") << s.dump();
    EXPECT_EQ(s.cell(1, 3).fg, 2);
    EXPECT_EQ(s.cell(1, 3).bg, -1);
    EXPECT_EQ(s.cell(25, 3).fg, 10);
    const CursorState c = s.cursor();
    EXPECT_EQ(c.y, 4);
    EXPECT_EQ(c.x, 1);
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(s.rowText(4).find_first_not_of(' '), std::string::npos);
  }
}

TEST(TerminalE2e, AnswerNLeavesTheRefusalInlineAndEndsWithFive) {
  E2eSession s({}, fromPrompt());
  ASSERT_TRUE(s.waitForText(kQuestion));
  s.send("n");
  s.send(keys::kEnter);
  EXPECT_EQ(s.exitCode(), 5);
  EXPECT_FALSE(s.altScreen());
  EXPECT_EQ(s.output().find("\x1b[?1049h"), std::string::npos) << "never full-screen";
  // The model's page, rows 1-7, sits on terminal rows 2-8 under the prompt.
  const ScreenImage want = modelPageAfter("n\r");
  for (int y = 1; y <= 7; ++y)
    for (int x = 1; x <= 80; ++x)
      ASSERT_TRUE(s.shows(x, y + 1, want.cell(x, y), true)) << "model cell " << x << "," << y << "\n" << s.dump();
  EXPECT_EQ(s.rowText(4).substr(0, 6), "Sorry.");
  EXPECT_EQ(s.cursor().y, 7);
  EXPECT_EQ(s.cursor().x, 1);
}

TEST(TerminalE2e, CtrlCEndsWith255AndShowsCaretCOnTheRestoredScreen) {
  {
    SCOPED_TRACE("at the question, inline");
    E2eSession s({}, fromPrompt());
    // The editor waits once its field shows after the question (white on cyan).
    ASSERT_TRUE(s.waitUntil([&] { return s.cell(32, 2).bg == 3; })) << s.dump();
    s.send(keys::kCtrlC);
    EXPECT_EQ(s.exitCode(), 255);
    // What the model's page holds, under the prompt: "^C" where the
    // editor stood, then a line break.
    const Display want = modelDisplayAfter("", {}, 60000);
    for (int x = 1; x <= 80; ++x)
      ASSERT_TRUE(s.shows(x, 2, want.page.cell(x, 1), true)) << x << "\n" << s.dump();
    EXPECT_NE(s.rowText(2).find("^C"), std::string::npos) << s.dump();
    EXPECT_EQ(want.cursorY, 2);
    EXPECT_EQ(s.cursor().y, 3);
    EXPECT_EQ(s.cursor().x, 1);
    EXPECT_TRUE(s.cursor().visible);
  }
  {
    SCOPED_TRACE("on the main screen");
    E2eSession s({}, fromPrompt());
    toMainScreen(s);
    if (HasFatalFailure()) return;
    s.send(keys::kCtrlC);
    EXPECT_EQ(s.exitCode(), 255);
    EXPECT_FALSE(s.altScreen());
    EXPECT_NE(s.rowText(2).find(std::string(kQuestion) + "Y"), std::string::npos) << s.dump();
    EXPECT_EQ(s.rowText(3).substr(0, 3), "^C ") << s.dump();
    EXPECT_EQ(s.cursor().y, 4);
    EXPECT_TRUE(s.cursor().visible);
  }
}

TEST(TerminalE2e, KeySequencesOfOtherTerminalsMoveTheMenuBarAlike) {
  E2eSession s({}, fromPrompt());
  toMainScreen(s);
  if (HasFatalFailure()) return;
  // Right as xterm (normal and application mode, with modifiers), rxvt
  // (Shift, Ctrl, Alt-prefixed) and the Linux console, screen and tmux send it.
  const char* rights[] = {"\x1b[C", "\x1bOC", "\x1b[1;2C", "\x1b[1;5C", "\x1b[c", "\x1bOc", "\x1b\x1b[C", "\x1bO5C"};
  std::string model = "y\r";
  for (const char* r : rights) {
    SCOPED_TRACE(testing::PrintToString(std::string(r)));
    // Sequences that are no key of the program change nothing on the way.
    s.send("\x1b[15~\x1b[<0;3;4M\x1b[200~\x1b[?1;2c");
    s.send(r);
    model += pcKey(77);
    ASSERT_TRUE(showsModel(s, model));
  }
  const char* lefts[] = {"\x1b[D", "\x1bOD", "\x1b[1;3D", "\x1b[d", "\x1bOd"};
  for (const char* l : lefts) {
    SCOPED_TRACE(testing::PrintToString(std::string(l)));
    s.send(l);
    model += pcKey(75);
    ASSERT_TRUE(showsModel(s, model));
  }
  // Home and End as VT220 (Find, Select), rxvt and xterm send them open no
  // pull-down and leave the bar as it is; Enter in keypad application mode
  // opens the current item's pull-down.
  s.send("\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF");
  s.send("\x1bOM");
  model += "\r";
  ASSERT_TRUE(showsModel(s, model));
}

// Ctrl-\ (the terminal's quit character) and the other keys a terminal
// acts on itself (Ctrl-V, Ctrl-O, Ctrl-S, Ctrl-Q, Ctrl-R, Ctrl-W, Ctrl-U)
// are character keys of a form field here; only Ctrl-C ends the program.
TEST(TerminalE2e, ControlKeysOfTheTerminalAreTypedIntoAFormField) {
  E2eSession s({}, fromPrompt());
  toMainScreen(s);
  if (HasFatalFailure()) return;
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("Apply as Courier")) << s.dump();
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("Artist Application")) << s.dump();
  const std::string typed = "Zeb\x1c\x16\x0f\x13\x11\x12\x17\x15Q";
  s.send(typed);
  // The glyphs of bytes 28, 22, 15, 19, 17, 18, 23, 21 in the field.
  ASSERT_TRUE(s.waitForTextAt(7, "Handle......:Zeb\u221f\u25ac\u263c\u203c\u25c4\u2195\u21a8\u00a7Q ")) << s.dump();
  EXPECT_TRUE(s.running());
  s.send(keys::kCtrlC);
  EXPECT_EQ(s.exitCode(), 255);
}

// A terminal too small for the page in the full-screen phase: the notice,
// with the lines that say why and how to go on, until Ctrl-C quits or the
// terminal is large enough again.
struct TooSmall {
  const char* name;
  int columns, rows;
  std::vector<std::string> lines;  // after "VORNAPP needs a terminal of 80x25."
  bool growsAgain;                 // else Ctrl-C quits at the notice
};

void PrintTo(const TooSmall& c, std::ostream* os) { *os << c.name; }

class TooSmallNotice : public ::testing::TestWithParam<TooSmall> {};

TEST_P(TooSmallNotice, ShowsUntilCtrlCOrALargerTerminal) {
  const TooSmall& c = GetParam();
  E2eSession s({}, fromPrompt());
  toMainScreen(s);
  if (HasFatalFailure()) return;
  s.resize(c.columns, c.rows);
  ASSERT_TRUE(s.waitForText("VORNAPP needs a terminal of 80x25.")) << s.dump();
  for (const std::string& line : c.lines) EXPECT_TRUE(s.waitForText(line)) << s.dump();
  if (!c.growsAgain) {
    s.send(keys::kCtrlC);
    EXPECT_EQ(s.exitCode(), 255);
    return;
  }
  s.resize(100, 30);
  // In the larger terminal the page stands in its middle.
  auto centred = [&s](const std::string& keys) {
    const ScreenImage want = modelPageAfter(keys);
    return s.waitUntil([&] {
      for (int y = 1; y <= kRows; ++y)
        for (int x = 1; x <= kColumns; ++x)
          if (!s.shows(x + 10, y + 2, want.cell(x, y))) return false;
      return true;
    });
  };
  ASSERT_TRUE(centred("y\r")) << s.dump();
  EXPECT_EQ(s.screenText().find("VORNAPP needs"), std::string::npos);
  // The program went on: the bar still answers.
  s.send(keys::kRight);
  ASSERT_TRUE(centred("y\r" + pcKey(77))) << s.dump();
}

INSTANTIATE_TEST_SUITE_P(
    TerminalE2e, TooSmallNotice,
    ::testing::Values(
        // At 80x24, a common default, the notice says when the program goes
        // on and how to quit, and Ctrl-C does quit.
        TooSmall{"At80x24CtrlCQuits", 80, 24,
                 {"It goes on as soon as the window is 80x25.", "Press Ctrl-C to quit."}, false},
        TooSmall{"At60x20UntilItIsLargeEnough", 60, 20, {"This one is 60x20."}, true}),
    [](const ::testing::TestParamInfo<TooSmall>& i) { return std::string(i.param.name); });

TEST(TerminalE2e, SignalsGiveTheTerminalBack) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    E2eSession s({}, fromPrompt());
    toMainScreen(s);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(s.cursor().visible);
    ASSERT_TRUE(s.running());
    s.signalProgram(sig);
    EXPECT_EQ(s.exitCode(), 128 + sig);
    EXPECT_FALSE(s.altScreen());
    EXPECT_TRUE(s.cursor().visible);
    EXPECT_NE(s.rowText(2).find(std::string(kQuestion) + "Y"), std::string::npos) << s.dump();
  }
}

TEST(TerminalE2e, WhatTheShellWritesNextHasItsOwnColours) {
  for (const char* keys : {"n\r", "y\r"}) {
    SCOPED_TRACE(keys);
    E2eSession s({}, fromPrompt(true));
    ASSERT_TRUE(s.waitForText(kQuestion));
    s.send(keys);
    if (keys[0] == 'y') {
      ASSERT_TRUE(s.waitForAltScreen(true));
      s.send(keys::kLeft);
      s.send("\r\r");
    }
    ASSERT_GE(s.exitCode(), 0);
    s.emulate("$ x");
    const CursorState c = s.cursor();
    const ScreenCell cell = s.cell(c.x - 1, c.y);
    EXPECT_EQ(cell.glyph, U'x');
    EXPECT_EQ(cell.fg, -1);
    EXPECT_EQ(cell.bg, -1);
    EXPECT_FALSE(cell.blink);
    EXPECT_EQ(c.x, 4) << s.dump();
  }
}

// Whether rows from..25 are empty: nothing of the page is left on them.
bool blankFrom(E2eSession& s, int from) {
  for (int y = from; y <= 25; ++y)
    if (s.rowText(y).find_first_not_of(' ') != std::string::npos) return false;
  return true;
}

// The Linux console has no alternate screen: the page takes the one screen
// and, once left, the answered question is drawn again from the top line.
TEST(TerminalE2e, TheLinuxConsoleRunsBothPhasesOnItsOneScreen) {
  SessionOptions o = fromPrompt();
  o.term = "linux";
  {
    SCOPED_TRACE("Quit, Yes");
    E2eSession s({}, o);
    ASSERT_TRUE(s.waitForTextAt(2, kQuestion)) << s.dump();
    s.send("y");
    s.send(keys::kEnter);
    ASSERT_TRUE(showsModel(s, "y\r"));
    EXPECT_FALSE(s.altScreen());
    s.send(keys::kLeft);
    s.send(keys::kEnter);
    ASSERT_TRUE(showsModel(s, "y\r" + pcKey(75) + "\r"));
    s.send(keys::kEnter);
    EXPECT_EQ(s.exitCode(), 0);
    EXPECT_EQ(s.output().find("?1049"), std::string::npos);
    EXPECT_EQ(s.rowText(1).find(std::string(kQuestion) + "Y"), 0u) << s.dump();
    EXPECT_EQ(s.cell(1, 1).fg, 1);
    EXPECT_EQ(s.rowText(2).substr(0, 51), "Thank you for using the VORN Application Maker 3.00") << s.dump();
    EXPECT_EQ(s.cell(1, 2).fg, 2);
    EXPECT_EQ(s.cell(1, 2).bg, -1);
    EXPECT_TRUE(blankFrom(s, 3)) << s.dump();
    const CursorState c = s.cursor();
    EXPECT_EQ(c.y, 3);
    EXPECT_EQ(c.x, 1);
    EXPECT_TRUE(c.visible);
  }
  // Ended on the main screen: the question back on the top line, the page
  // gone, the cursor shown on a fresh line below (after "^C" for Ctrl-C).
  struct Ending {
    const char* name;
    int sig;  // 0: Ctrl-C typed
    int code;
    int cursorRow;
  };
  for (const Ending& e : {Ending{"Ctrl-C", 0, 255, 3}, Ending{"SIGTERM", SIGTERM, 128 + SIGTERM, 2},
                          Ending{"SIGSEGV", SIGSEGV, 128 + SIGSEGV, 2}}) {
    SCOPED_TRACE(e.name);
    E2eSession s({}, o);
    ASSERT_TRUE(s.waitForText(kQuestion)) << s.dump();
    s.send("y");
    s.send(keys::kEnter);
    ASSERT_TRUE(showsModel(s, "y\r"));
    EXPECT_FALSE(s.cursor().visible);
    if (e.sig == 0)
      s.send(keys::kCtrlC);
    else
      s.signalProgram(e.sig);
    EXPECT_EQ(s.exitCode(), e.code);
    EXPECT_EQ(s.output().find("?1049"), std::string::npos);
    EXPECT_EQ(s.rowText(1).find(std::string(kQuestion) + "Y"), 0u) << s.dump();
    if (e.sig == 0) {
      EXPECT_EQ(s.rowText(2).substr(0, 3), "^C ") << s.dump();
    }
    EXPECT_TRUE(blankFrom(s, e.cursorRow)) << s.dump();
    EXPECT_EQ(s.cursor().y, e.cursorRow);
    EXPECT_EQ(s.cursor().x, 1);
    EXPECT_TRUE(s.cursor().visible);
    // The shell's next text has its own colours.
    s.emulate("$ x");
    EXPECT_EQ(s.cell(3, e.cursorRow).fg, -1);
    EXPECT_EQ(s.cell(3, e.cursorRow).bg, -1);
  }
}

// The program without a terminal: one line on standard error, code 254.
TEST(TerminalE2e, WithoutATerminalItSaysSoAndEndsWith254) {
  ChildRun run;
  run.argv = {VORNAPP_BINARY};
  run.ownSession = true;  // no controlling terminal any more
  run.keepOut = false;
  const ChildEnd end = runToEnd(run);
  const std::string& text = end.err;
  const int st = end.status;
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 254);
  EXPECT_NE(text.find("vornapp: needs a terminal"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// A terminal that cannot place the cursor, or no terminal type at all:
// one line on standard error (here the terminal) and 254, nothing drawn.
TEST(TerminalE2e, TermDumbOrEmptyIsRefusedInOneLine) {
  const std::pair<const char*, const char*> cases[] = {{"dumb", "vornapp: TERM is dumb"},
                                                       {"", "vornapp: TERM is not set"}};
  for (const auto& [term, text] : cases) {
    SCOPED_TRACE(term);
    SessionOptions o;
    o.term = term;
    E2eSession s({}, o);
    EXPECT_EQ(s.exitCode(), 254);
    EXPECT_TRUE(s.waitForTextAt(1, text)) << s.dump();
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "no sequence was sent";
    EXPECT_EQ(std::count(s.output().begin(), s.output().end(), '\n'), 1);
  }
  // A TERM without an entry here runs as an xterm-compatible terminal.
  SessionOptions o = fromPrompt();
  o.term = "vornapp-no-such-terminal";
  E2eSession s({}, o);
  toMainScreen(s);
}

// The colour mode follows COLORTERM unless VORNAPP_COLOURS says otherwise;
// the page looks the same either way.
TEST(TerminalE2e, VornappColoursOverridesTheColourMode) {
  struct Case {
    bool trueColour;
    const char* override;
    bool rgb;
  };
  for (const Case c : {Case{false, "24bit", true}, Case{true, "16", false}, Case{true, "", true}}) {
    SCOPED_TRACE(std::string(c.override) + (c.trueColour ? " with COLORTERM" : ""));
    SessionOptions o = fromPrompt(c.trueColour);
    o.env = {{"VORNAPP_COLOURS", c.override}};
    E2eSession s({}, o);
    toMainScreen(s);
    if (HasFatalFailure()) return;
    EXPECT_EQ(s.output().find("8;2;") != std::string::npos, c.rgb);
    s.send(keys::kCtrlC);
    EXPECT_EQ(s.exitCode(), 255);
  }
}

TEST(TerminalE2e, HelpAndVersionPrintAndEndWithZero) {
  for (const char* arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    const std::string cmd = std::string(VORNAPP_BINARY) + " " + arg + " </dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[512];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    const int st = pclose(p);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_NE(text.find(std::string(arg) == "--help" ? "Usage: vornapp" : "3.00"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vorn::e2e
