// The real binary as a door: over a pipe pair (standard I/O) and over a
// telnet socket handed over in a DOOR32.SYS, read back through libvterm.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "apply/app_file.h"
#include "e2e/door_model.h"
#include "e2e/door_fixture.h"
#include "e2e/door_session.h"
#include "e2e/door_wire.h"
#include "pictures/pictures.h"

namespace vorn::e2e {
namespace {

using namespace std::chrono_literals;

std::string cellText(const std::string& file, int x, int y, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(file[62 + cellOffset(x + i, y)]);
  return s;
}

// One step of a caller's session: the keys as the client sends them and as
// the model reads them.
struct Step {
  std::string wire;
  std::string pc;
};


// The artist application from the question to the save, every field.
std::vector<Step> artistSteps(const std::string& enter) {
  std::vector<Step> s{{"y" + enter, "y\r"}, {enter, "\r"}, {enter, "\r"}};
  for (const char* field : {"Zeb Quarrow", "Joe Average", "Main St 5", "20095 Hamburg", "HH", "Germany", "19",
                            "VORN", "555-0147", "3", "2", "1", "1", "12"})
    s.push_back({field + enter, std::string(field) + "\r"});
  for (const char* answer : {"y", "n", "x", "Y", "N", "y"}) s.push_back({answer + enter, std::string(answer) + "\r"});
  for (int line = 1; line <= 7; ++line) {
    const std::string text = "message line " + std::to_string(line);
    s.push_back({text + enter, text + "\r"});
  }
  return s;
}

// The page at rest is the model's after the same keys (stamped with the
// wall clock, taken again when the minute turns).
void expectAtRest(DoorSession& s, const std::string& pcKeys, bool inlinePhase,
                  std::vector<std::pair<int, int>> rows = {{1, 25}}) {
  DateTime clock = wallClock();
  Display want = doorModelAfter(pcKeys, clock);
  auto same = [](const DateTime& a, const DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute;
  };
  std::string why;
  EXPECT_TRUE(s.waitUntil([&] {
    if (const DateTime now = wallClock(); !same(now, clock)) {
      clock = now;
      want = doorModelAfter(pcKeys, clock);
    }
    for (auto [top, bottom] : rows)
      if (!s.matches(want.page, top, bottom, inlinePhase)) return false;
    return true;
  })) << [&] {
    for (auto [top, bottom] : rows)
      if (!s.matches(want.page, top, bottom, inlinePhase, &why)) return why;
    return std::string();
  }();
}

// The whole run: question, main screen, pull-down, form, save as joe,
// Quit and the farewell, pages compared at rest; the file's folder is
// where it must land.
void runWholeApplication(DoorSession& s, const TempDir& dir, const std::string& folder, const std::string& enter,
                         const std::function<std::string(const std::string&)>& dress) {
  ASSERT_TRUE(s.waitForText("Do you wear sportshoes (Y/N) ?")) << s.dump();
  EXPECT_EQ(s.rowText(1).rfind("Do you wear sportshoes (Y/N) ? ", 0), 0u) << "at the top of a cleared screen\n"
                                                                            << s.dump();
  expectAtRest(s, "", true);

  const std::vector<Step> steps = artistSteps(enter);
  std::string typed;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    s.send(dress(steps[i].wire));
    typed += steps[i].pc;
    if (i == 0) {
      ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
      expectAtRest(s, typed, false);  // the main screen
    } else if (i == 1) {
      ASSERT_TRUE(s.waitForText("Apply as Courier")) << s.dump();
      expectAtRest(s, typed, false);  // the pull-down
    } else if (i == 2) {
      ASSERT_TRUE(s.waitForText("Artist Application")) << s.dump();
      expectAtRest(s, typed, false);  // the empty form
    }
  }
  ASSERT_TRUE(s.waitForText("Yes, Save this Application !")) << s.dump();
  // The finished form under the question; the three answers the program
  // picks at random (rows 20 to 23) are checked against the file below.
  expectAtRest(s, typed, false, {{1, 19}, {24, 25}});
  s.send(dress(enter));
  ASSERT_TRUE(s.waitForText("Enter filename to save to (8 digits max, no extension):")) << s.dump();
  s.send(dress("joe" + enter));
  ASSERT_TRUE(s.waitForText("Saving JOE.VAF...Done. See end of program for info !   [KICK RETURN]")) << s.dump();
  typed += "\rjoe\r";
  {
    const std::string file = dir.read(folder + "/JOE.VAF");
    ASSERT_EQ(file.size(), kApplicationFileBytes) << "on disk before the Enter";
    ScreenImage image;
    std::copy(file.begin() + 62, file.end(), image.bytes.begin());
    std::string why;
    EXPECT_TRUE(s.matches(image, 4, 25, false, &why)) << "the form as saved\n" << why;
  }

  s.send(dress(enter));
  ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
  s.send(dress(keys::kLeft));
  s.send(dress(enter));
  ASSERT_TRUE(s.waitForText("Nah")) << s.dump();
  s.send(dress(enter));
  typed += "\r" + keys::pc::kLeft + "\r\r";
  ASSERT_TRUE(s.waitForText("Thank you for applying!")) << s.dump();
  EXPECT_EQ(s.exitCode(), 0);
  // The inline lines from the top: the answered question, the farewell below.
  EXPECT_EQ(s.rowText(1).rfind("Do you wear sportshoes (Y/N) ? Y ", 0), 0u) << s.dump();
  EXPECT_EQ(s.rowText(2).rfind("Thank you for using the VORN Application Maker 3.00", 0), 0u) << s.dump();
  EXPECT_NE(s.screenText().find("Your application file (JOE.VAF) is now on this board:"), std::string::npos)
      << s.dump();
  expectAtRest(s, typed, true);  // the farewell

  const std::string file = dir.read(folder + "/JOE.VAF");
  ASSERT_EQ(file.size(), 4062u);
  EXPECT_EQ(file.substr(0, 62), applicationFileHeader);
  EXPECT_EQ(cellText(file, 16, 7, 20), "Zeb Quarrow         ") << "the handle at its cell";
  EXPECT_EQ(cellText(file, 42, 16, 14), "message line 7");
  const std::string saved = folder == "." ? "JOE.VAF" : folder + "/JOE.VAF";
  std::vector<std::string> written = dir.files();
  std::erase(written, "DOOR32.SYS");
  EXPECT_EQ(written, std::vector<std::string>{saved}) << "nothing else written";
}

// The whole application over a pipe pair with no drop file: in CP437 to a
// BBS client, and in UTF-8 as a sysop tries the door in a terminal.
struct PipesRun {
  const char* name;
  bool utf8;
  const char* folder;  // where the file is saved, below the session's folder
};

class WholeApplicationOverPipes : public ::testing::TestWithParam<PipesRun> {};

TEST_P(WholeApplicationOverPipes, SavesTheFileAndSendsOnlyTheSubset) {
  const PipesRun& c = GetParam();
  TempDir dir;
  DoorSessionOptions o;
  o.link = DoorLinkKind::Pipes;
  o.workdir = dir.path;
  o.dropFile = false;
  o.utf8 = c.utf8;
  const std::string folder = c.folder;
  const std::string saveDir = folder == "." ? dir.path : dir.path + "/" + folder;
  // The charset named, so that nothing is asked of the caller's terminal first.
  o.extraArgs = c.utf8 ? std::vector<std::string>{"--charset", "utf8", "--dir", saveDir}
                       : std::vector<std::string>{"--charset", "cp437", "--dir", saveDir};
  DoorSession s(o);
  runWholeApplication(s, dir, folder, "\r", [](const std::string& k) { return k; });
  if (HasFatalFailure()) return;
  const std::string wire = s.wire();
  EXPECT_EQ(firstOutsideSubset(wire), "");
  if (c.utf8) return;
  EXPECT_EQ(wire.find("\x1b[?7l"), wire.find("\x1b[")) << "no wrapping from the first sequence on";
  EXPECT_NE(wire.rfind("\x1b[?7h"), std::string::npos);
  EXPECT_EQ(wire.find('\xef'), std::string::npos) << "CP437, not UTF-8";
}

INSTANTIATE_TEST_SUITE_P(DoorE2e, WholeApplicationOverPipes,
                         ::testing::Values(PipesRun{"OverStandardIo", false, "apps"},
                                           PipesRun{"InUtf8ForALocalTry", true, "."}),
                         [](const ::testing::TestParamInfo<PipesRun>& i) { return std::string(i.param.name); });

// Telnet noise through the keys: negotiations, a subnegotiation, NOPs.
std::string withTelnetNoise(const std::string& keys) {
  static int turn = 0;
  const std::string noise[] = {
      std::string("\xff\xfd\x01", 3),                                  // DO ECHO
      std::string("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 12),  // WILL NAWS, 80x25
      std::string("\xff\xf1", 2),                                      // NOP
      std::string("\xff\xfa\x18\x00xterm\xff\xf0", 11),                // a terminal type
      std::string("\xff\xfe\x22", 3),                                  // DONT LINEMODE
  };
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    out += keys[i];
    if ((i + static_cast<std::size_t>(turn)) % 3 == 0) out += noise[(i + static_cast<std::size_t>(turn)) % 5];
  }
  ++turn;
  return out;
}

// Bytes one write at a time, so that any cut can fall between them.
class OneByOne {
 public:
  explicit OneByOne(DoorSession& s) : s_(s) {}
  void send(const std::string& bytes) {
    for (char c : bytes) s_.send(std::string_view(&c, 1));
  }

 private:
  DoorSession& s_;
};

TEST(DoorE2e, WholeApplicationOverATelnetSocketFromADropFile) {
  TempDir dir;
  DoorSessionOptions o = socketDoorIn(dir);
  o.alias = "Zeb Quarrow";
  o.extraArgs = {"--dir", dir.path + "/apps"};
  DoorSession s(o);
  // Enter as CR NUL; the session's keys with telnet commands among them.
  runWholeApplication(s, dir, "apps/Zeb~20Quarrow", std::string("\r\0", 2), withTelnetNoise);
  if (HasFatalFailure()) return;
  const std::string wire = s.wire();
  EXPECT_EQ(wire.rfind("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f", 0), 0u) << "WILL ECHO, WILL SGA, DO NAWS first";
  EXPECT_EQ(firstOutsideSubset(telnetData(wire)), "");
}

TEST(DoorE2e, TelnetEnterAsCrLfAndTheByte255DoubledBothWays) {
  TempDir dir;
  DoorSessionOptions o = socketDoorIn(dir, {"--dir", dir.path});
  DoorSession s(o);
  OneByOne typist(s);
  ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
  const std::string enter = "\r\n";
  typist.send("y" + enter);
  ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
  typist.send(enter + enter);
  ASSERT_TRUE(s.waitForText("Artist Application")) << s.dump();
  // The handle holds the byte 255, sent as IAC IAC.
  typist.send("Zeb\xff\xffQ" + enter);
  expectAtRest(s, "y\r\r\rZeb\xffQ\r", false);
  const std::string data = telnetData(s.wire());
  EXPECT_NE(s.wire().find("Zeb\xff\xffQ"), std::string::npos) << "255 on the page goes doubled";
  EXPECT_EQ(firstOutsideSubset(data), "");
  s.send(std::string("\x03", 1));
  EXPECT_EQ(s.exitCode(), 255);
  EXPECT_NE(s.screenText().find("^C"), std::string::npos) << s.dump();
}

TEST(DoorE2e, EditingKeysInTheFormsBbsClientsSend) {
  TempDir dir;
  DoorSessionOptions o = socketDoorIn(dir, {"--dir", dir.path});
  DoorSession s(o);
  ASSERT_NO_FATAL_FAILURE(toTheArtistForm(s));
  // Arrows, Home and End (CSI and SS3 forms), Delete, and Backspace as
  // 127 and as 8; Enter as CR LF.
  s.send("abcd\x1b[D\x1b[DX\x1b[HZ\x1bOF!\x7f\x08\x1b[H\x1b[3~\r\n");
  const std::string &left = keys::pc::kLeft, &home = keys::pc::kHome, &end = keys::pc::kEnd, &del = keys::pc::kDel;
  expectAtRest(s, "y\r\r\rabcd" + left + left + "X" + home + "Z" + end + "!\x08\x08" + home + del + "\r", false);
  EXPECT_NE(s.rowText(7).find("Handle......:bX "), std::string::npos) << s.dump();
  s.send("\x03");
  EXPECT_EQ(s.exitCode(), 255);
}

TEST(DoorE2e, CtrlCEndsWith255AndAHangUpWithZero) {
  TempDir dir;
  for (const DoorLinkKind link : {DoorLinkKind::Pipes, DoorLinkKind::Socket}) {
    DoorSessionOptions o;
    o.link = link;
    o.workdir = dir.path;
    o.extraArgs = {"--dir", dir.path};
    {
      DoorSession s(o);
      ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
      s.send("y\r");
      ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
      s.send("\x03");
      EXPECT_EQ(s.exitCode(), 255);
    }
    {
      DoorSession s(o);
      ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
      s.hangUp();
      EXPECT_EQ(s.exitCode(), 0);
    }
  }
}

}  // namespace
}  // namespace vorn::e2e
