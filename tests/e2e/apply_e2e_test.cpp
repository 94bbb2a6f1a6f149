// An application filled in from a shell prompt, saved, and viewed again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "apply/app_file.h"
#include "e2e/e2e_session.h"
#include "e2e/tmux_session.h"

namespace vorn::e2e {
namespace {

struct WorkDir {
  WorkDir() {
    char tmpl[] = "/tmp/vornapp-e2e-apply-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~WorkDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string read(const std::string& name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path;
};

std::string cellText(const std::string& file, int x, int y, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(file[62 + cellOffset(x + i, y)]);
  return s;
}

bool isOneOf(const std::string& s, std::initializer_list<const char*> options) {
  for (const char* o : options)
    if (s.rfind(o, 0) == 0) return true;
  return false;
}

// Runs an artist application through in tmux and saves it as joe.
void applyAsArtistAndQuit(const WorkDir& dir) {
  TmuxSession t(dir.path);
  t.type(std::string(VORNAPP_BINARY) + "; echo rc=$?");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("Do you wear sportshoes")) << t.capture();
  t.type("y");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("Apply as...")) << t.capture();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("Apply as Courier")) << t.capture();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("Artist Application")) << t.capture();

  for (const char* field : {"Zeb Quarrow", "Joe Average", "Main St 5", "20095 Hamburg", "HH", "Germany",
                            "19", "VORN", "555-0147", "3", "2", "1", "1", "12"}) {
    t.type(field);
    t.keys({"Enter"});
  }
  for (const char* answer : {"y", "n", "x", "Y", "N", "y"}) {  // x is asked again
    t.type(answer);
    t.keys({"Enter"});
  }
  for (int line = 1; line <= 7; ++line) {
    t.type("message line " + std::to_string(line));
    t.keys({"Enter"});
  }
  ASSERT_TRUE(t.waitForText("Yes, Save this Application !")) << t.capture();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("Enter filename to save to (8 digits max, no extension):")) << t.capture();
  t.type("joe");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("Saving JOE.VAF...Done. See end of program for info !   [KICK RETURN]"))
      << t.capture();
  EXPECT_EQ(dir.read("JOE.VAF").size(), 4062u) << "on disk before the Enter";
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("Apply as...")) << t.capture();
  t.keys({"Left"});
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("Nah")) << t.capture();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitForText("rc=0")) << t.capture();
  const std::string pane = t.capture();
  EXPECT_NE(pane.find("Thank you for using the VORN Application Maker 3.00"), std::string::npos) << pane;
  EXPECT_NE(pane.find("And do not forget to upload your application file (JOE.VAF)"), std::string::npos)
      << pane;
  EXPECT_NE(pane.find("Thank you for applying!"), std::string::npos) << pane;
}

TEST(ApplyE2e, ArtistApplicationSavedAsJoeThenViewedBehindThePassword) {
  WorkDir dir;
  applyAsArtistAndQuit(dir);
  if (::testing::Test::HasFatalFailure()) return;

  const std::string file = dir.read("JOE.VAF");
  ASSERT_EQ(file.size(), 4062u);
  EXPECT_EQ(file.substr(0, 62), applicationFileHeader);
  EXPECT_EQ(cellText(file, 31, 2, 18), "Artist Application");
  EXPECT_EQ(cellText(file, 16, 7, 20), "Zeb Quarrow         ");
  EXPECT_EQ(file[62 + cellOffset(16, 7) + 1], 14);
  EXPECT_EQ(cellText(file, 16, 24, 4), "12  ");
  EXPECT_TRUE(isOneOf(cellText(file, 58, 20, 11), {"Yes Sir !", "Sure dude !", "Yeps", "Yo man!"}));
  EXPECT_TRUE(isOneOf(cellText(file, 58, 21, 13), {"Naah!", "Nope!", "How could I ?", "No way."}));
  EXPECT_TRUE(isOneOf(cellText(file, 58, 22, 11), {"Yes Sir !", "Sure dude !", "Yeps", "Yo man!"}));
  EXPECT_EQ(cellText(file, 58, 24, 13), "Zeb Quarrow !");
  EXPECT_EQ(cellText(file, 42, 16, 14), "message line 7");

  ScreenImage image;
  std::copy(file.begin() + 62, file.end(), image.bytes.begin());

  E2eSession s({"view", "JOE.VAF"}, dir.path);
  ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
  s.send("y");
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("Viewing mode password please")) << s.dump();
  EXPECT_TRUE(s.altScreen());
  s.send("wrong");
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("--- NOT VALID ---")) << s.dump();
  EXPECT_EQ(s.rowText(11).find("wrong"), std::string::npos) << "the entry is never shown";
  ASSERT_TRUE(s.waitUntil([&] { return s.bells() >= 2; })) << "two tones, two bells";
  // The window closes and a fresh one asks again.
  ASSERT_TRUE(s.waitUntil([&] {
    return s.screenText().find("NOT VALID") == std::string::npos &&
           s.screenText().find("Viewing mode password please") != std::string::npos;
  })) << s.dump();
  s.send("gatekeep");
  s.send(keys::kEnter);
  std::string why;
  ASSERT_TRUE(s.waitUntil([&] { return s.matches(image); })) << (s.matches(image, 1, 25, false, &why), why);
  EXPECT_FALSE(s.cursor().visible);
  EXPECT_TRUE(s.running()) << "it waits for a key";
  s.send("q");
  EXPECT_EQ(s.exitCode(), 0);
}

}  // namespace
}  // namespace vorn::e2e
