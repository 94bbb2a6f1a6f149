// The real program in a real terminal emulator, compared cell by cell with
// the page the model shows for the same keys.
#include <gtest/gtest.h>

#include <string>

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
    ASSERT_TRUE(s.waitUntil([&] { return s.cursor().x == 32 && s.cursor().y == 2; })) << s.dump();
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

}  // namespace
}  // namespace vorn::e2e
