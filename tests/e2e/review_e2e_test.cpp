// The sysop's review with the real binary: as a door over a telnet socket
// handed over in a DOOR32.SYS, and on a terminal in libvterm; each screen
// read back cell by cell against the same keys run headless, and the
// board's folder the same, byte for byte, afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "e2e/door_fixture.h"
#include "e2e/door_session.h"
#include "e2e/e2e_session.h"
#include "review/review.h"
#include "review_fixture.h"
#include "support/headless.h"

namespace vorn::e2e {
namespace {

using vorn::testing::imageOf;
using vorn::testing::ReviewBoard;
using vorn::testing::treeFingerprint;

// The display the review shows after these key bytes (PC form), headless.
Display reviewModelAfter(const std::string& dir, const std::string& pcKeys) {
  HeadlessPlatform platform(pcKeys);
  Console console(platform);
  auto files = makeSystemFileLayer();
  Context context(console, *files, buildSettings());
  try {
    runReview(context, dir);
  } catch (const KeysExhausted&) {
  }
  return platform.lastPresented ? *platform.lastPresented : console.display();
}

// Waits until the screen shows the image, cell for cell; the first
// difference otherwise.
template <typename Session>
void expectScreen(Session& s, const ScreenImage& want, const char* what) {
  std::string why;
  EXPECT_TRUE(s.waitUntil([&] { return s.matches(want); })) << what << "\n"
                                                            << (s.matches(want, 1, 25, false, &why), why);
}

// The list's row i (0 the first) as the caller reads it.
template <typename Session>
std::string listRow(Session& s, int i) {
  return s.rowText(kReviewFirstRow + i);
}

TEST(ReviewE2e, DoorSessionListsShowsBehindThePasswordAndChangesNothing) {
  TempDir work, folder;
  ReviewBoard board(folder.path);
  const std::string before = treeFingerprint(folder.path);
  DoorSession s(socketDoorIn(work, {"--review", "--dir", folder.path}));

  ASSERT_TRUE(s.waitForText("Application Review")) << s.dump() << s.errorText();
  std::string typed;
  const ScreenImage list = reviewModelAfter(folder.path, typed).page;
  expectScreen(s, list, "the list on the main picture");
  EXPECT_EQ(s.screenText().find("sportshoes"), std::string::npos) << "no start-up question";
  const std::vector<std::vector<std::string>> rows = {
      {"ZED", "courier", "11-23-1995", "ZED.VAF"},
      {"BROKEN", "?", "HALF.VAF", "short"},
      {"KIM", "site", "05-01-1994", "KIM.VAF"},
      {"JOE", "artist", "03-07-1993", "JOE.VAF"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (const std::string& part : rows[i])
      EXPECT_NE(listRow(s, static_cast<int>(i)).find(part), std::string::npos) << i << " " << part << "\n" << s.dump();
  for (int x = kReviewLeft + 1; x < kReviewRight; ++x)
    EXPECT_EQ(s.cell(x, kReviewFirstRow + 4).glyph, U' ') << "four rows only, column " << x << "\n" << s.dump();
  EXPECT_EQ(s.cell(10, kReviewFirstRow).bg, 2) << "the bar on the newest";

  // A wrong password: the viewing mode's box and words, then the list.
  s.send("\r");
  typed += "\r";
  ASSERT_TRUE(s.waitForText("Viewing mode password please")) << s.dump();
  expectScreen(s, reviewModelAfter(folder.path, typed).page, "the password box over the list");
  s.send("nope\r");
  ASSERT_TRUE(s.waitForText("--- NOT VALID ---")) << s.dump();
  typed += "nope\r";
  expectScreen(s, list, "back to the list");

  // The right one: the application as its file holds it.
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Viewing mode password please")) << s.dump();
  s.send("gatekeep\r");
  expectScreen(s, imageOf(board.zed), "ZED.VAF cell for cell");
  s.send("x");
  expectScreen(s, list, "a key: the list, the bar on the same row");

  // A second application without the password.
  s.send("\x1b[B\x1b[B\r");
  expectScreen(s, imageOf(board.kim), "KIM.VAF without a second password");
  s.send(keys::kUp);  // an extended key is any key as well
  typed += "\rGATEKEEP\rx" + keys::pc::kDown + keys::pc::kDown + "\r" + keys::pc::kUp;
  const ScreenImage back = reviewModelAfter(folder.path, typed).page;
  expectScreen(s, back, "the list with the bar on KIM");
  EXPECT_EQ(s.cell(10, kReviewFirstRow + 2).bg, 2) << s.dump();

  s.send("\x1b");
  EXPECT_EQ(s.exitCode(), 0);
  // The sysop's record of the call, as the door keeps it.
  const std::string err = s.errorText();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(err.ends_with(" node 3 \"Joe\": review ended by quit, 1 wrong viewing password\n")) << err;
  EXPECT_EQ(treeFingerprint(folder.path), before) << "nothing written, moved or deleted";
  EXPECT_EQ(work.files(), std::vector<std::string>{"DOOR32.SYS"}) << "no folder made";
}

// Hang-up, idle and Ctrl-C end a review as they end the door.
TEST(ReviewE2e, DoorEndsAsEveryDoorEnds) {
  TempDir work, folder;
  ReviewBoard board(folder.path);
  {
    DoorSession s(socketDoorIn(work, {"--review", "--dir", folder.path}));
    ASSERT_TRUE(s.waitForText("Application Review")) << s.dump();
    s.send("\x03");
    EXPECT_EQ(s.exitCode(), 255);
  }
  {
    DoorSession s(socketDoorIn(work, {"--review", "--dir", folder.path}));
    ASSERT_TRUE(s.waitForText("Application Review")) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.waitForText("Viewing mode password please")) << s.dump();
    s.hangUp();
    EXPECT_EQ(s.exitCode(std::chrono::seconds(5)), 0);
  }
  {
    DoorSession s(socketDoorIn(work, {"--review", "--dir", folder.path, "--idle", "0.02"}));
    ASSERT_TRUE(s.waitForText("Application Review")) << s.dump();
    EXPECT_EQ(s.exitCode(), 0);
    EXPECT_NE(s.screenText().find("No key for too long: VORNAPP ends here."), std::string::npos) << s.dump();
  }
  {
    DoorSession s(socketDoorIn(work, {"--review", "--dir", folder.path + "/none"}));
    EXPECT_EQ(s.exitCode(), 2);
    EXPECT_NE(s.errorText().find("cannot review"), std::string::npos) << s.errorText();
  }
}

TEST(ReviewE2e, TerminalShowsTheSameListAndApplication) {
  TempDir folder;
  ReviewBoard board(folder.path);
  const std::string before = treeFingerprint(folder.path);
  E2eSession s({"--review", folder.path});
  ASSERT_TRUE(s.waitForText("Application Review")) << s.dump();
  EXPECT_TRUE(s.waitForAltScreen(true));
  const ScreenImage list = reviewModelAfter(folder.path, "").page;
  expectScreen(s, list, "the list");
  EXPECT_NE(listRow(s, 1).find("short"), std::string::npos) << s.dump();
  s.send(keys::kDown);
  s.send(keys::kDown);
  s.send(keys::kDown);
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("Viewing mode password please")) << s.dump();
  s.send("GATEKEEP\r");
  expectScreen(s, imageOf(board.joe), "JOE.VAF cell for cell");
  EXPECT_FALSE(s.cursor().visible);
  s.send(keys::kEnter);
  expectScreen(s, reviewModelAfter(folder.path, keys::pc::kDown + keys::pc::kDown + keys::pc::kDown).page, "the list, the bar on JOE");
  s.send(keys::kEsc);
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_FALSE(s.altScreen());
  EXPECT_EQ(treeFingerprint(folder.path), before);

  // A bare word other than VIEW is still the interactive run.
  E2eSession bare({"review", folder.path});
  ASSERT_TRUE(bare.waitForText("Do you wear sportshoes")) << bare.dump();
}

}  // namespace
}  // namespace vorn::e2e
