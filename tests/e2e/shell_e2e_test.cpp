// Start-up, pages and Quit of the real program: from a shell prompt in tmux,
// and page by page in a libvterm terminal against the model's pages.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_session.h"
#include "e2e/model_run.h"
#include "e2e/tmux_session.h"
#include "pictures/pictures.h"

namespace vorn::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kQuestion = "Do you wear sportshoes (Y/N) ? ";
// tmux gives pane lines without their trailing blanks.
constexpr const char* kQuestionTrimmed = "Do you wear sportshoes (Y/N) ?";

std::string lineOf(const std::string& pane, int row) {  // 1-based
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) {
    start = pane.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return pane.substr(start, pane.find('\n', start) - start);
}

TEST(ShellE2e, StartQuestionFromAShellPrompt) {
  TmuxSession t;
  t.type(std::string(VORNAPP_BINARY) + "; echo rc=$?");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText(kQuestionTrimmed)) << t.capture();
  // The question stands on the line below the command, inline.
  const std::string first = t.capture();
  EXPECT_NE(lineOf(first, 1).find("vornapp"), std::string::npos) << first;
  EXPECT_EQ(lineOf(first, 2), kQuestionTrimmed) << first;

  // "x" and an empty answer: the same question again, in the same place.
  t.type("x");
  t.keys({"Enter"});
  t.keys({"BSpace", "Enter"});
  ASSERT_TRUE(t.waitUntil([](const std::string& p) { return lineOf(p, 2) == kQuestionTrimmed; }))
      << t.capture();
  t.type("n");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("rc=5")) << t.capture();
  const std::string refused = t.capture();
  EXPECT_EQ(lineOf(refused, 2), std::string(kQuestion) + "N");
  EXPECT_EQ(lineOf(refused, 3), "");
  EXPECT_EQ(lineOf(refused, 4), "Sorry.");
  EXPECT_EQ(lineOf(refused, 5), "You have to wear sportshoes to run this program.");
  EXPECT_EQ(lineOf(refused, 6), "Buy some and try again later.");
  EXPECT_EQ(lineOf(refused, 7), "rc=5");

  // Again with y: the main screen rises; Quit, Yes gives the shell back.
  t.type("clear; " + std::string(VORNAPP_BINARY) + "; echo rc=$?");
  t.keys({"Enter"});
  // The last run's question stays on the screen until the clear: only the
  // question on the cleared screen's first line is the new run's.
  ASSERT_TRUE(t.waitUntil([](const std::string& p) { return lineOf(p, 1) == kQuestionTrimmed; })) << t.capture();
  t.type("y");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText(" Apply as...     About VORN      Ansi Artwork    Info            Quit"))
      << t.capture();
  ASSERT_TRUE(t.waitForText("V.i.s.i.o.n.s")) << t.capture();
  t.keys({"Left", "Enter"});
  ASSERT_TRUE(t.waitForText("Nah")) << t.capture();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("rc=0")) << t.capture();
  const std::string done = t.capture();
  // The screen was cleared before the run: the question on the first line.
  EXPECT_EQ(lineOf(done, 1), std::string(kQuestion) + "Y");
  EXPECT_EQ(lineOf(done, 2), "Thank you for using the VORN Application Maker 3.00");
  EXPECT_EQ(lineOf(done, 3), "rc=0");
}

// Walks pages of the real program, checking each page at rest against the
// page the model shows for the same keys (rows 1-24: row 25 carries the
// blinking prompt, whose colour depends on the moment).
class PageWalk {
 public:
  PageWalk() : s({}, options()) {
    EXPECT_TRUE(s.waitForText(kQuestion)) << s.dump();
    press("y");
    press("\r");
  }
  static SessionOptions options() {
    SessionOptions o;
    o.before = "$ vornapp\n";
    return o;
  }
  // Sends the key (xterm form) and adds it to the model's script (PC form).
  void press(const std::string& xterm, const std::string& model = {}) {
    s.send(xterm);
    script += model.empty() ? xterm : model;
  }
  void right() { press(keys::kRight, pcKey(77)); }
  void left() { press(keys::kLeft, pcKey(75)); }
  void down() { press(keys::kDown, pcKey(80)); }
  // Waits until the terminal shows the model's page, rows 1-bottom.
  ::testing::AssertionResult showsModel(int bottom, std::chrono::milliseconds timeout = 120s) {
    const ScreenImage want = modelPageAfter(script);
    if (s.waitUntil([&] { return s.matches(want, 1, bottom); }, timeout)) return ::testing::AssertionSuccess();
    std::string why;
    s.matches(want, 1, bottom, false, &why);
    return ::testing::AssertionFailure() << why << "\n" << s.dump();
  }
  // A page waiting for Enter: at rest as the model has it, then Enter.
  void page(const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(s.waitForTextAt(25, " Tap ENTER ", 120s)) << s.dump();
    ASSERT_TRUE(showsModel(24));
    press("\r");
  }
  void quit() {
    ASSERT_TRUE(showsModel(25));
    press("\r");  // Yes
    EXPECT_EQ(s.exitCode(), 0);
    EXPECT_FALSE(s.altScreen());
    EXPECT_NE(s.screenText().find("Thank you for using the VORN Application Maker 3.00"), std::string::npos)
        << s.dump();
  }
  E2eSession s;
  std::string script;
};

TEST(ShellE2e, EveryAboutPage) {
  PageWalk w;
  w.right();
  w.press("\r");
  ASSERT_TRUE(w.showsModel(25));
  w.press("\r");
  w.page("What is VORN ?");
  for (const char* what : {"The Memberlist", "The Board Roster", "Contact Adress"}) {
    ASSERT_TRUE(w.showsModel(25)) << "the pull-down is open again";
    w.down();
    w.press("\r");
    w.page(what);
  }
  ASSERT_TRUE(w.showsModel(25));
  w.press(keys::kEsc);
  ASSERT_TRUE(w.showsModel(25));
  w.right();  // Ansi Artwork on the bar ...
  w.right();  // ... Info ...
  w.right();  // ... Quit
  w.press("\r");
  w.quit();
}

TEST(ShellE2e, EveryGalleryPicture) {
  PageWalk w;
  w.right();
  w.right();
  w.press("\r");
  for (int k = 1; k <= 7; ++k) {
    ASSERT_TRUE(w.showsModel(25)) << "pull-down on picture " << k;
    if (k > 1) w.down();
    w.press("\r");
    w.page(("gallery picture " + std::to_string(k)).c_str());
    // The dissolve gives back the main view with the pull-down reopened.
  }
  ASSERT_TRUE(w.showsModel(25));
  w.left();   // out of the pull-down to About's
  ASSERT_TRUE(w.showsModel(25));
  w.press(keys::kEsc);
  ASSERT_TRUE(w.showsModel(25));  // a lone Esc, not the start of a sequence
  w.left();
  w.left();   // Apply, then Quit
  w.press("\r");
  w.quit();
}

TEST(ShellE2e, InfoPagesAndApplyPullDown) {
  PageWalk w;
  w.press("\r");  // Apply's pull-down
  ASSERT_TRUE(w.showsModel(25));
  w.press(keys::kEsc);
  ASSERT_TRUE(w.showsModel(25));
  w.left();
  w.left();  // Quit, then Info on the bar
  w.press("\r");
  w.press("\r");
  w.page("Credits");
  ASSERT_TRUE(w.showsModel(25));
  w.down();
  w.press("\r");
  w.page("Code Info");
  ASSERT_TRUE(w.showsModel(25));
  w.right();  // from Info's pull-down straight into Quit's
  w.quit();
}

}  // namespace
}  // namespace vorn::e2e
