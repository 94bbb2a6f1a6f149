// A door's ways out and its limits: malformed drop files, ASCII callers,
// names that would leave the caller's folder, hang-ups, Ctrl-C, time-outs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <string>
#include <vector>

#include "apply/app_file.h"
#include "e2e/door_fixture.h"
#include "e2e/door_session.h"
#include "e2e/door_wire.h"

namespace vorn::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> goodLines(const std::string& alias = "Joe") {
  return {"2", std::to_string(DoorSession::kSocketFd), "57600", "Mystic 1.12", "1", "Joe Average", alias, "20",
          "30", "1", "1"};
}

TEST(DoorSafetyE2e, EveryMalformedDropFileEndsWithCode2AndOneLineNamingIt) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string says;  // what the line on standard error must hold
  };
  std::vector<Case> cases;
  auto with = [](int line, std::string value) {
    std::vector<std::string> l = goodLines();
    l[static_cast<std::size_t>(line - 1)] = std::move(value);
    return l;
  };
  const std::vector<std::string> all = goodLines();
  cases.push_back({"too few lines", std::vector<std::string>(all.begin(), all.begin() + 8),
                   ", line 9: missing"});
  cases.push_back({"comm type a word", with(1, "telnet"), ", line 1: the comm type is not a number"});
  cases.push_back({"comm type unknown", with(1, "3"), ", line 1: unknown comm type 3"});
  cases.push_back({"serial", with(1, "1"), ", line 1: comm type 1 (serial) is not supported"});
  cases.push_back({"handle a word", with(2, "sock"), ", line 2: the comm handle is not a number"});
  cases.push_back({"handle not open", with(2, "57"), ", line 2: the comm handle 57 is not an open descriptor"});
  // Open, but no socket: the board's own standard input or error would get
  // the caller's page.
  cases.push_back({"handle the null device", with(2, "0"), ", line 2: the comm handle 0 is not a socket"});
  cases.push_back({"handle the error pipe", with(2, "2"), ", line 2: the comm handle 2 is not a socket"});
  cases.push_back({"minutes a word", with(9, "many"), ", line 9: the minutes left is not a number"});
  cases.push_back({"emulation a word", with(10, "ANSI"), ", line 10: the emulation is not a number"});
  cases.push_back({"node empty", with(11, ""), ", line 11: the node number is not a number"});
  for (const Case& c : cases) {
    TempDir dir;
    DoorSessionOptions o = socketDoorIn(dir);
    o.dropLines = c.lines;
    o.extraArgs = {"--dir", dir.path + "/apps"};
    DoorSession s(o);
    EXPECT_EQ(s.exitCode(), 2) << c.name;
    const std::string err = s.errorText();
    EXPECT_EQ(err.rfind("vornapp: drop file " + s.dropFilePath() + c.says, 0), 0u) << c.name << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
    EXPECT_EQ(s.wire(), "") << c.name << ": nothing to the caller";
    EXPECT_FALSE(dir.exists("apps")) << c.name;
  }
  // No file at all, over standard I/O.
  TempDir dir;
  DoorSessionOptions o;
  o.dropFile = false;
  o.workdir = dir.path;
  o.extraArgs = {"--dropfile", dir.path + "/NONE.SYS"};
  DoorSession s(o);
  EXPECT_EQ(s.exitCode(), 2);
  EXPECT_EQ(s.errorText(), "vornapp: drop file " + dir.path + "/NONE.SYS: cannot be opened: No such file or directory\n");
  EXPECT_EQ(s.wire(), "VORNAPP cannot start: the drop file: cannot be opened: No such file or direc...\r\n");
}

TEST(DoorSafetyE2e, AnAsciiCallerIsToldTheDoorNeedsAnsi) {
  TempDir dir;
  DoorSessionOptions o = socketDoorIn(dir);
  o.emulation = 0;
  DoorSession s(o);
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_EQ(s.wire(), "VORNAPP needs ANSI: switch your terminal to ANSI emulation and call again.\r\n");
  EXPECT_LE(s.wire().size(), 79u + 2) << "fits a line of 80 columns without wrapping";
}

// Empty fields, the five answers, empty message lines: the save question.
void toTheSaveQuestion(DoorSession& s) {
  ASSERT_NO_FATAL_FAILURE(toTheArtistForm(s));
  for (int i = 0; i < 14; ++i) s.send("\r");
  for (int i = 0; i < 5; ++i) s.send("y\r");
  for (int i = 0; i < 7; ++i) s.send("\r");
  ASSERT_TRUE(s.waitForText("Yes, Save this Application !")) << s.dump();
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Enter filename to save to (8 digits max, no extension):")) << s.dump();
}

TEST(DoorSafetyE2e, NamesThatLeaveTheFolderAreAskedAgainAndAnAliasStaysInside) {
  TempDir dir;
  DoorSessionOptions o = socketDoorIn(dir);
  o.alias = "../../etc";
  o.extraArgs = {"--dir", dir.path + "/apps"};
  DoorSession s(o);
  toTheSaveQuestion(s);
  if (HasFatalFailure()) return;
  const char* refused = "Only letters, digits, - and _ make a name here (1 to 8 of them) !";
  for (const std::string name : {"../x", "/etc/x", "a/b", "..", "\x18", "a\x01z", "x.y", "a\x07"}) {
    s.send(name + "\r");
    ASSERT_TRUE(s.waitForText(refused)) << name << "\n" << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.waitForText("Enter filename to save to")) << name << "\n" << s.dump();
  }
  EXPECT_EQ(dir.files(), std::vector<std::string>{"DOOR32.SYS"}) << "nothing written yet";
  s.send("ok_1\r");
  ASSERT_TRUE(s.waitForText("Saving OK_1.VAF...Done.")) << s.dump();
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"DOOR32.SYS", "apps/~2e~2e~2f~2e~2e~2fetc/OK_1.VAF"}));
  // The same name again replaces the caller's own file.
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
  s.send("\r\r");
  ASSERT_TRUE(s.waitForText("Artist Application")) << s.dump();
  s.send("Second\r");
  for (int i = 0; i < 13; ++i) s.send("\r");
  for (int i = 0; i < 5; ++i) s.send("y\r");
  for (int i = 0; i < 7; ++i) s.send("\r");
  ASSERT_TRUE(s.waitForText("Yes, Save this Application !")) << s.dump();
  s.send("\rok_1\r");
  ASSERT_TRUE(s.waitForText("Saving OK_1.VAF...Done.")) << s.dump();
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"DOOR32.SYS", "apps/~2e~2e~2f~2e~2e~2fetc/OK_1.VAF"}));
  const std::string file = dir.read("apps/~2e~2e~2f~2e~2e~2fetc/OK_1.VAF");
  ASSERT_EQ(file.size(), kApplicationFileBytes);
  EXPECT_EQ(file.substr(62 + cellOffset(16, 7), 12), "S\x0e" "e\x0e" "c\x0e" "o\x0e" "n\x0e" "d\x0e") << "the second one";
  s.send("\x03");
  EXPECT_EQ(s.exitCode(), 255);
}

// Closes the link and measures how long the process takes to be gone.
std::chrono::milliseconds hangUpAndTime(DoorSession& s) {
  const auto start = Clock::now();
  s.hangUp();
  while (!s.waitForExit(1ms)) {
    if (Clock::now() - start > 10s) break;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(DoorSafetyE2e, AHangUpEndsTheDoorAtOnceWithNothingWritten) {
  struct Case {
    const char* where;
    std::vector<std::string> keys;  // each waited for by the text after it
    std::vector<std::string> waits;
  };
  const Case cases[] = {
      {"in the middle of a form", {"y\r", "\r\r", "Zeb Qu"}, {"Apply as...", "Artist Application", "Zeb Qu"}},
      {"in the middle of a typewriter page", {"y\r", "\x1b[C\r", "\r"}, {"Apply as...", "What is VORN ?", "VORN"}},
      {"during a dissolve", {"y\r", "\x1b[C\x1b[C\r", "\r"}, {"Apply as...", "Tarkos", ""}},
  };
  for (const DoorLinkKind link : {DoorLinkKind::Socket, DoorLinkKind::Pipes}) {
    for (const Case& c : cases) {
      TempDir dir;
      DoorSessionOptions o;
      o.link = link;
      o.workdir = dir.path;
      o.extraArgs = {"--dir", dir.path + "/apps"};
      DoorSession s(o);
      ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
      std::string shown = s.screenText();
      for (std::size_t i = 0; i < c.keys.size(); ++i) {
        shown = s.screenText();
        s.send(c.keys[i]);
        if (!c.waits[i].empty()) {
          ASSERT_TRUE(s.waitForText(c.waits[i])) << c.where << "\n" << s.dump();
        } else {
          // The dissolve has begun: the screen changes from the menu's.
          ASSERT_TRUE(s.waitUntil([&] { return s.screenText() != shown; })) << c.where;
        }
      }
      ASSERT_TRUE(s.running()) << c.where << ": still at work when the caller goes";
      const auto took = hangUpAndTime(s);
      EXPECT_LE(took.count(), 100) << c.where;
      EXPECT_EQ(s.exitCode(), 0) << c.where;
      EXPECT_EQ(dir.files(), std::vector<std::string>{"DOOR32.SYS"}) << c.where << ": no file written";
    }
  }
}

TEST(DoorSafetyE2e, SigHupEndsTheDoorWithZero) {
  TempDir dir;
  DoorSessionOptions o = socketDoorIn(dir);
  DoorSession s(o);
  ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
  s.send("y\r");
  ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
  kill(s.pid(), SIGHUP);
  EXPECT_EQ(s.exitCode(), 0);
}

// The board ending the door (SIGTERM) keeps the caller: their client gets
// its wrapping, cursor and colours back before the board goes on.
TEST(DoorSafetyE2e, SigTermGivesTheCallersClientItsModesBack) {
  TempDir dir;
  DoorSessionOptions o;
  o.link = DoorLinkKind::Socket;
  o.workdir = dir.path;
  DoorSession s(o);
  ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
  s.send("y\r");
  ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
  kill(s.pid(), SIGTERM);
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_TRUE(s.waitUntil([&] { return s.wire().find("\x1b[?7h") != std::string::npos; })) << s.dump();
  const std::string& w = s.wire();
  EXPECT_TRUE(w.ends_with("\x1b[?7h\r\n")) << "the modes come last\n" << s.dump();
  EXPECT_NE(w.find("\x1b[?25h\x1b[?7h"), std::string::npos);
}

TEST(DoorSafetyE2e, NoKeyForTheIdleTimeEndsTheDoorWithALine) {
  TempDir dir;
  DoorSessionOptions o = socketDoorIn(dir, {"--idle", "0.02"});  // 1.2 seconds
  DoorSession s(o);
  ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
  s.send("y\r");
  ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_NE(s.screenText().find("No key for too long: VORNAPP ends here. Call the door again any time."),
            std::string::npos)
      << s.dump();
  EXPECT_EQ(firstOutsideSubset(telnetData(s.wire())), "");
}

TEST(DoorSafetyE2e, TheCallersTimeOnTheBoardRunsOut) {
  TempDir dir;
  DoorSessionOptions o = socketDoorIn(dir);
  o.minutesLeft = 0;
  DoorSession s(o);
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_NE(s.screenText().find("Your time on the board is up: VORNAPP ends here."), std::string::npos) << s.dump();
}

// A minute left, as a drop file gives it: the warning on the menu row first,
// with a bell, then the end at the minute.
TEST(DoorSafetyE2e, AMinuteLeftIsWarnedOfThenEndsTheCall) {
  TempDir dir;
  DoorSessionOptions o = socketDoorIn(dir);
  o.minutesLeft = 1;
  DoorSession s(o);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.waitUntil([&] { return s.rowText(2).find("Your time on the board ends in") != std::string::npos; }))
      << s.dump();
  EXPECT_NE(s.wire().find('\a'), std::string::npos) << "the bell";
  EXPECT_EQ(s.exitCode(std::chrono::seconds(75)), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::seconds(55));
  EXPECT_NE(s.screenText().find("Your time on the board is up: VORNAPP ends here."), std::string::npos) << s.dump();
}

TEST(DoorSafetyE2e, ASmallWindowShowsTheNoticeUntilALargerOneIsReported) {
  TempDir dir;
  DoorSessionOptions o = socketDoorIn(dir);
  o.nawsColumns = 64;
  o.nawsRows = 20;
  o.extraArgs = {"--idle", "0.05"};
  {
    DoorSession s(o);
    ASSERT_TRUE(s.waitForText("VORNAPP needs a terminal of 80x25.")) << s.dump();
    EXPECT_NE(s.screenText().find("This one is 64x20."), std::string::npos) << s.dump();
    s.send("y\r");  // not taken: the caller cannot see the question
    s.send(std::string("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 9));
    ASSERT_TRUE(s.waitForText("Do you wear sportshoes (Y/N) ? ")) << s.dump();
    s.send("y\r");
    ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
    s.send("\x03");
    EXPECT_EQ(s.exitCode(), 255);
  }
  {
    DoorSession s(o);
    ASSERT_TRUE(s.waitForText("VORNAPP needs a terminal of 80x25.")) << s.dump();
    EXPECT_EQ(s.exitCode(), 0) << "the idle time runs out";
  }
}

// The board's folder is made as far as it is missing, and the caller's at
// the first save: a caller who only looks and quits leaves no folder.
TEST(DoorSafetyE2e, FoldersAreMadeAtTheFirstSaveAndALookLeavesNone) {
  TempDir dir;
  const std::string board = dir.path + "/bbs/data/vornapp";  // three levels below an existing folder
  {
    DoorSessionOptions o = socketDoorIn(dir, {"--dir", board});
    o.alias = "J\xc3\xb6rg";
    DoorSession s(o);
    ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
    s.send("y\r");
    ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
    s.send("\x1b[D\r");
    ASSERT_TRUE(s.waitForText("Nah")) << s.dump();
    s.send("\r");
    EXPECT_EQ(s.exitCode(), 0) << s.errorText();
    // The sysop's record of the call, and nothing else.
    const std::string err = s.errorText();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.ends_with(": call ended by quit\n")) << err;
    EXPECT_FALSE(dir.exists("bbs")) << "a caller who only looked left a folder behind";
  }
  DoorSessionOptions o = socketDoorIn(dir, {"--dir", board});
  o.alias = "J\xc3\xb6rg";
  DoorSession s(o);
  toTheSaveQuestion(s);
  if (HasFatalFailure()) return;
  s.send("joe\r");
  ASSERT_TRUE(s.waitForText("Saving JOE.VAF...Done.")) << s.dump();
  EXPECT_EQ(dir.read("bbs/data/vornapp/J~c3~b6rg/JOE.VAF").size(), kApplicationFileBytes);
  s.send("\x03");
  EXPECT_EQ(s.exitCode(), 255);
}

// Links put in the caller's folder's place, or in the file's, while the
// caller fills in the form: the save is refused with a line on the menu
// row, nothing outside changes, and "Done" comes only with the file there.
TEST(DoorSafetyE2e, LinksPlantedInTheSavePathAreRefusedToTheCaller) {
  TempDir dir;
  const std::string board = dir.path + "/apps", outside = dir.path + "/outside";
  ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
  DoorSession s(socketDoorIn(dir, {"--dir", board}));
  toTheSaveQuestion(s);
  if (HasFatalFailure()) return;
  ASSERT_EQ(::mkdir(board.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (board + "/Joe").c_str()), 0);
  s.send("joe\r");
  ASSERT_TRUE(s.waitForText("Cannot save JOE.VAF: its folder is a link")) << s.dump();
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Enter filename to save to")) << s.dump();

  ASSERT_EQ(::unlink((board + "/Joe").c_str()), 0);
  ASSERT_EQ(::mkdir((board + "/Joe").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((outside + "/JOE.VAF").c_str(), (board + "/Joe/JOE.VAF").c_str()), 0);
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Cannot save JOE.VAF: a link is in its place")) << s.dump();
  EXPECT_EQ(s.screenText().find("Done."), std::string::npos);
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Enter filename to save to")) << s.dump();
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"DOOR32.SYS", "apps/Joe/JOE.VAF"})) << "nothing outside";

  ASSERT_EQ(::unlink((board + "/Joe/JOE.VAF").c_str()), 0);
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Saving JOE.VAF...Done.")) << s.dump();
  struct stat st {};
  ASSERT_EQ(::lstat((board + "/Joe/JOE.VAF").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, static_cast<off_t>(kApplicationFileBytes));
  s.send("\x03");
  EXPECT_EQ(s.exitCode(), 255);
}

// What stands where the caller's folder belongs is told at the start, and
// nothing is made.
TEST(DoorSafetyE2e, SomethingElseAtTheCallersFolderIsRefusedAtTheStart) {
  struct Case {
    const char* name;
    std::string alias;
    std::string dir;  // below the scratch folder
    std::string says;  // after "cannot create the folder DIR/FOLDER: "
  };
  const std::string longAlias(100, '.');
  const Case cases[] = {
      {"a link", "Joe", "/apps", "something else is in the way"},
      {"a file above", "Joe", "/file/deeper", "$/file is in the way"},
      {"an alias too long for a folder name", longAlias, "/apps", std::strerror(ENAMETOOLONG)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir.path + "/apps").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("/tmp", (dir.path + "/apps/Joe").c_str()), 0);
    const int f = ::open((dir.path + "/file").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(f, 0);
    ::close(f);
    DoorSessionOptions o = socketDoorIn(dir, {"--dir", dir.path + c.dir});
    o.alias = c.alias;
    DoorSession s(o);
    EXPECT_EQ(s.exitCode(), 2) << c.name;
    std::string says = c.says;
    if (says[0] == '$') says = dir.path + says.substr(1);
    // One line of the sysop's record: the time, the node, the alias, then why.
    const std::string err = s.errorText();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.rfind("vornapp: ", 0) == 0 && err.find(" node 3 ") != std::string::npos) << err;
    EXPECT_TRUE(err.ends_with(": cannot create the folder " + dir.path + c.dir + "/" + callerFolderName(c.alias) +
                              ": " + says + "\n"))
        << c.name << ": " << err;
    EXPECT_FALSE(dir.exists("file/deeper")) << c.name;
  }
}

}  // namespace
}  // namespace vorn::e2e
