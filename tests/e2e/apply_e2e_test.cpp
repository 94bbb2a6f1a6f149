// An application filled in from a shell prompt, saved, and viewed again.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <fstream>
#include <sstream>
#include <string>

#include "apply/app_file.h"
#include "e2e/e2e_session.h"
#include "e2e/tmux_session.h"
#include "e2e/tmux_steps.h"
#include "pictures/pictures.h"
#include "support/temp_folder.h"

namespace vorn::e2e {
namespace {

using WorkDir = TempFolder;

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
  ASSERT_NO_FATAL_FAILURE(quitToTheShell(t));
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

// From the start to the site form's save question, the first field (the
// name) filled in with name and every other field left empty.
void siteFormToTheSaveQuestion(E2eSession& s, const std::string& name, bool fromTheStart = true) {
  if (fromTheStart) {
    ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
    s.send("y");
    s.send(keys::kEnter);
  }
  ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("Apply as Site")) << s.dump();
  s.send(keys::kDown);
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForTextAt(2, "Dist. Site Application")) << s.dump();
  s.send(name + keys::kEnter);
  for (int field = 2; field <= 29; ++field) s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("Yes, Save this Application !")) << s.dump();
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("Enter filename to save to (8 digits max, no extension):")) << s.dump();
}

// The saved image: 4062 bytes, the header, then the page.
ScreenImage imageOf(const std::string& file) {
  ScreenImage image;
  EXPECT_EQ(file.size(), 4062u);
  EXPECT_EQ(file.substr(0, 62), applicationFileHeader);
  if (file.size() == 4062) std::copy(file.begin() + 62, file.end(), image.bytes.begin());
  return image;
}

TEST(ApplyE2e, FailedSaveIsToldAndTheFormIsSavedUnderTheNextName) {
  WorkDir dir;
  E2eSession s({}, dir.path);
  ASSERT_NO_FATAL_FAILURE(siteFormToTheSaveQuestion(s, "Quarrow Site"));
  s.send("nodir/x");
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForTextAt(2, "Cannot save NODIR/X.VAF: No such file or directory")) << s.dump();
  EXPECT_TRUE(s.running()) << "the form is not lost";
  EXPECT_FALSE(s.cursor().visible);
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForTextAt(2, "Enter filename to save to (8 digits max, no extension):NODIR/X ")) << s.dump();
  EXPECT_TRUE(s.shows(58, 2, Cell{'N', 63})) << "the name just tried, proposed in the field";
  s.send("joe");
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForTextAt(2, "Saving JOE.VAF...Done. See end of program for info !   [KICK RETURN]"))
      << s.dump();

  const ScreenImage image = imageOf(dir.read("JOE.VAF"));
  std::string why;
  EXPECT_TRUE(s.matches(image, 3, 25, false, &why)) << "the form as the screen shows it: " << why;
  EXPECT_EQ(cellText(dir.read("JOE.VAF"), 30, 2, 22), "Dist. Site Application") << "row 2 before the question";
  for (int x = 3; x <= 76; ++x) EXPECT_EQ(image.attr(x, 2), 14) << x;
  for (int x : {1, 80}) EXPECT_EQ(image.cell(x, 2), pictures::main().cell(x, 2)) << "the frame at " << x;
  EXPECT_EQ(cellText(dir.read("JOE.VAF"), 3, 2, 74),
            std::string(27, ' ') + "Dist. Site Application" + std::string(25, ' '));
  EXPECT_EQ(cellText(dir.read("JOE.VAF"), 16, 7, 20), "Quarrow Site        ");
  for (int x = 16; x < 36; ++x) EXPECT_EQ(image.attr(x, 7), 14) << x;
  EXPECT_EQ(cellText(dir.read("JOE.VAF"), 48, 5, 6).substr(2, 1), "-") << "the date stamp";
  EXPECT_EQ(::access((dir.path + "/NODIR").c_str(), F_OK), -1) << "nothing left by the failed attempt";

  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
  s.send(keys::kCtrlC);
  EXPECT_EQ(s.exitCode(), 255);
}

struct FileFacts {
  bool link = false;
  unsigned mode = 0;
  uid_t owner = 0;
  ino_t inode = 0;
};

FileFacts factsOf(const std::string& path) {
  struct stat st {};
  FileFacts f;
  if (::lstat(path.c_str(), &st) != 0) return f;
  f.link = S_ISLNK(st.st_mode);
  f.mode = st.st_mode & 07777;
  f.owner = st.st_uid;
  f.inode = st.st_ino;
  return f;
}

void put(const std::string& path, const std::string& bytes, unsigned mode, uid_t owner) {
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : static_cast<gid_t>(owner)), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Saves that meet a file the user may not write, a symbolic link and a
// directory the user may not write, by a user who is not root: as root,
// the program runs as nobody and the "other" files belong to root.
TEST(ApplyE2e, ReplacingLeavesWhatItReplacesAsItWasButTheData) {
  WorkDir dir;
  const bool root = ::geteuid() == 0;
  const uid_t user = root ? 65534 : ::geteuid();
  const uid_t other = ::geteuid();
  ASSERT_EQ(::chown(dir.path.c_str(), user, user), 0);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(put(dir.path + "/RO.VAF", "not yours", 0444, other));
  ASSERT_EQ(::mkdir((dir.path + "/D").c_str(), 0755), 0);
  ASSERT_EQ(::chown((dir.path + "/D").c_str(), user, user), 0);
  ASSERT_NO_FATAL_FAILURE(put(dir.path + "/D/REAL.VAF", "old", 0600, user));
  ASSERT_EQ(::symlink("D/REAL.VAF", (dir.path + "/LNK.VAF").c_str()), 0);
  ASSERT_EQ(::mkdir((dir.path + "/L").c_str(), 0755), 0);  // the user may not add files here
  ASSERT_NO_FATAL_FAILURE(put(dir.path + "/L/JOE.VAF", std::string(5000, 'x'), 0640, user));
  if (!root) {
    ASSERT_EQ(::chmod((dir.path + "/L").c_str(), 0555), 0);
  }
  const FileFacts inPlaceBefore = factsOf(dir.path + "/L/JOE.VAF");

  SessionOptions o;
  o.workdir = dir.path;
  std::vector<std::string> args;
  // nobody may not reach the build folder (a checkout under /root): it runs
  // a copy of the program from a folder of its own.
  WorkDir bin;
  if (root) {
    ASSERT_EQ(::chmod(bin.path.c_str(), 0755), 0);
    const std::string program = bin.path + "/vornapp";
    {
      std::ifstream from(VORNAPP_BINARY, std::ios::binary);
      std::ofstream to(program, std::ios::binary);
      to << from.rdbuf();
      ASSERT_TRUE(to.good()) << program;
    }
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    o.binary = "/usr/bin/setpriv";
    args = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
  }
  E2eSession s(args, o);
  ASSERT_NO_FATAL_FAILURE(siteFormToTheSaveQuestion(s, "First"));
  s.send("ro");
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForTextAt(2, "Cannot save RO.VAF: Permission denied")) << s.dump();
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForTextAt(2, "Enter filename to save to (8 digits max, no extension):RO ")) << s.dump();
  s.send("lnk");
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForTextAt(2, "Saving LNK.VAF...Done.")) << s.dump();
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("About VORN")) << s.dump();
  s.send(keys::kLeft);  // back to Apply
  ASSERT_NO_FATAL_FAILURE(siteFormToTheSaveQuestion(s, "Second", false));
  s.send("l/joe");
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForTextAt(2, "Saving L/JOE.VAF...Done.")) << s.dump();
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("About VORN")) << s.dump();
  s.send(keys::kCtrlC);
  EXPECT_EQ(s.exitCode(), 255);

  EXPECT_EQ(dir.read("RO.VAF"), "not yours");
  EXPECT_EQ(factsOf(dir.path + "/RO.VAF").owner, other);
  EXPECT_EQ(factsOf(dir.path + "/RO.VAF").mode, 0444u);

  EXPECT_TRUE(factsOf(dir.path + "/LNK.VAF").link) << "the link stays a link";
  EXPECT_EQ(cellText(dir.read("D/REAL.VAF"), 16, 7, 5), "First");
  EXPECT_EQ(imageOf(dir.read("D/REAL.VAF")).ch(1, 1), imageOf(dir.read("L/JOE.VAF")).ch(1, 1));
  EXPECT_EQ(factsOf(dir.path + "/D/REAL.VAF").mode, 0600u);
  EXPECT_EQ(factsOf(dir.path + "/D/REAL.VAF").owner, user);

  const FileFacts inPlace = factsOf(dir.path + "/L/JOE.VAF");
  EXPECT_EQ(dir.read("L/JOE.VAF").size(), 4062u);
  EXPECT_EQ(cellText(dir.read("L/JOE.VAF"), 16, 7, 6), "Second");
  EXPECT_EQ(inPlace.inode, inPlaceBefore.inode) << "written in place";
  EXPECT_EQ(inPlace.mode, 0640u);
  EXPECT_EQ(inPlace.owner, user);

  for (const char* sub : {"", "/D", "/L"}) {
    DIR* d = ::opendir((dir.path + sub).c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = ::readdir(d)) EXPECT_NE(e->d_name[0] == '.' && std::strlen(e->d_name) > 2, true) << sub << "/" << e->d_name;
    ::closedir(d);
  }
  ::chmod((dir.path + "/L").c_str(), 0755);
}

}  // namespace
}  // namespace vorn::e2e
