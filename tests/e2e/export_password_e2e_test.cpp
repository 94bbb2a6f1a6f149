// The viewing password of the export tools on a real terminal: asked on the
// controlling terminal without echo, three tries, never anywhere to be seen.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/e2e_session.h"
#include "export_fixture.h"

namespace vorn::e2e {
namespace {

using namespace vorn::testing;

// The command line and environment of the running vornapp whose arguments
// hold marker: what the process list shows of it.
std::string processListEntry(const std::string& marker) {
  std::string found;
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return found;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string base = std::string("/proc/") + e->d_name;
    const std::string cmdline = readWholeFile(base + "/cmdline");
    if (cmdline.find(marker) == std::string::npos || cmdline.find("vornapp") == std::string::npos) continue;
    found += cmdline + readWholeFile(base + "/environ");
  }
  ::closedir(d);
  return found;
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

TEST(ExportPassword, ThreeWrongTriesOnTheTerminal) {
  ScratchDir dir;
  saveArtistApplication(dir.path, "Zeb", "joe");
  E2eSession s({"--export", dir / "JOE.VAF", dir / "marker-out.bin"});
  ASSERT_TRUE(s.waitForText("Viewing password: ")) << s.dump();
  s.send("secretxy");
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("--- NOT VALID ---")) << s.dump();
  // Typed, not shown; not in the process list either.
  const std::string listed = processListEntry("marker-out.bin");
  EXPECT_NE(listed, "") << "the running program is found";
  EXPECT_EQ(listed.find("secretxy"), std::string::npos);
  EXPECT_EQ(listed.find("SECRETXY"), std::string::npos);
  s.send("wrong2\r");
  ASSERT_TRUE(s.waitUntil([&] { return occurrences(s.screenText(), "--- NOT VALID ---") == 2; })) << s.dump();
  s.send("wrong3\r");
  EXPECT_EQ(s.exitCode(), 1);
  s.pump();
  const std::string screen = s.screenText();
  EXPECT_EQ(occurrences(screen, "Viewing password:"), 3);
  EXPECT_EQ(occurrences(screen, "--- NOT VALID ---"), 2);
  EXPECT_NE(screen.find("vornapp: wrong viewing password"), std::string::npos) << s.dump();
  for (const char* typed : {"secretxy", "wrong2", "wrong3"}) {
    EXPECT_EQ(screen.find(typed), std::string::npos) << typed;
    EXPECT_EQ(s.output().find(typed), std::string::npos) << typed;
  }
  EXPECT_FALSE(exists(dir / "marker-out.bin"));
}

TEST(ExportPassword, RightInLowerCaseOnTheSecondTry) {
  ScratchDir dir;
  saveArtistApplication(dir.path, "Zeb", "joe");
  std::string pw = buildSettings().viewingPassword;
  for (char& c : pw) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  E2eSession s({"--export", dir / "JOE.VAF", dir / "out.ans"});
  ASSERT_TRUE(s.waitForText("Viewing password: ")) << s.dump();
  s.send("nope\r");
  ASSERT_TRUE(s.waitForText("--- NOT VALID ---")) << s.dump();
  s.send(pw);
  s.send(keys::kBackspace);
  s.send(pw.substr(pw.size() - 1) + "\r");
  EXPECT_EQ(s.exitCode(), 0) << s.dump();
  s.pump();
  EXPECT_EQ(s.output().find(pw), std::string::npos);
  EXPECT_EQ(s.screenText().find(buildSettings().viewingPassword), std::string::npos);
  const std::string ans = readWholeFile(dir / "out.ans");
  ASSERT_GT(ans.size(), 129u);
  EXPECT_EQ(ans.substr(ans.size() - 128, 7), "SAUCE00");
}

// The terminal sends UTF-8: a backspace takes back a whole character, not
// the last byte of one.
TEST(ExportPassword, BackspaceTakesBackAWholeCharacter) {
  ScratchDir dir;
  saveArtistApplication(dir.path, "Zeb", "joe");
  const std::string pw = buildSettings().viewingPassword;
  E2eSession s({"--export", dir / "JOE.VAF", dir / "out.bin"});
  ASSERT_TRUE(s.waitForText("Viewing password: ")) << s.dump();
  s.send(pw + "\xc3\xbc");  // a u with umlaut, typed by mistake
  s.send(keys::kBackspace);
  s.send("\r");
  EXPECT_EQ(s.exitCode(), 0) << s.dump();
  EXPECT_TRUE(exists(dir / "out.bin"));
}

TEST(ExportPassword, CtrlCAtThePromptWritesNothing) {
  ScratchDir dir;
  saveArtistApplication(dir.path, "Zeb", "joe");
  E2eSession s({"--list", dir.path});
  ASSERT_TRUE(s.waitForText("Viewing password: ")) << s.dump();
  s.send("abc");
  s.send(keys::kCtrlC);
  EXPECT_EQ(s.exitCode(), 1);
  s.pump();
  EXPECT_EQ(s.screenText().find("JOE.VAF"), std::string::npos) << "nothing listed";
  EXPECT_NE(s.screenText().find("vornapp: no viewing password given"), std::string::npos) << s.dump();
}

// A signal that ends the program at the prompt leaves the terminal echoing,
// as it found it: a shell runs the export in the background on the terminal
// and asks the terminal's modes once the program is gone.
TEST(ExportPassword, ASignalAtThePromptGivesTheEchoBack) {
  ScratchDir dir;
  saveArtistApplication(dir.path, "Zeb", "joe");
  SessionOptions opt;
  opt.binary = "/bin/sh";
  const std::string script = "\"$0\" --export \"$1\" \"$2\" & echo $! > \"$3\"; wait; stty -a > \"$4\"";
  E2eSession s({"-c", script, VORNAPP_BINARY, dir / "JOE.VAF", dir / "out.bin", dir / "pid", dir / "modes"}, opt);
  ASSERT_TRUE(s.waitForText("Viewing password: ")) << s.dump();
  const pid_t pid = static_cast<pid_t>(std::stol(readWholeFile(dir / "pid")));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(s.exitCode(), 0) << s.dump();
  const std::string modes = readWholeFile(dir / "modes");
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
  EXPECT_FALSE(exists(dir / "out.bin"));
}

}  // namespace
}  // namespace vorn::e2e
