// The door as the boards really run it: every kind of drop file, the links
// they hand over (a pty, sockets on standard I/O or on a handle, a port the
// board listens on), and the record a sysop reads afterwards.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apply/app_file.h"
#include "e2e/door_fixture.h"
#include "e2e/door_session.h"
#include "support/system_log_listener.h"
#include "support/temp_folder.h"

namespace vorn::e2e {
namespace {

using namespace std::chrono_literals;

// Lines numbered from 1: n lines of "0", with the given ones set.
std::vector<std::string> linesWith(std::size_t n, std::vector<std::pair<int, std::string>> set) {
  std::vector<std::string> lines(n, "0");
  for (auto& [line, value] : set) lines[static_cast<std::size_t>(line - 1)] = value;
  return lines;
}

std::vector<std::string> door32(const std::string& comm, const std::string& handle, const std::string& board = "Mystic BBS 1.12",
                                const std::string& alias = "Joe", const std::string& minutes = "30",
                                const std::string& emulation = "1") {
  return {comm, handle, "57600", board, "1", "Joe Average", alias, "20", minutes, emulation, "3"};
}

const std::string kHandle = std::to_string(DoorSession::kSocketFd);

// The form filled with blanks and saved as name (under ASSERT_NO_FATAL_FAILURE).
void saveAs(DoorSession& s, const std::string& name, const std::string& handle = "") {
  ASSERT_TRUE(s.waitForText("Do you wear sportshoes"))
      << s.dump() << s.errorText() << "running: " << s.running() << ", waiting in "
      << readWholeFile("/proc/" + std::to_string(s.pid()) + "/wchan") << ", " << s.wire().size() << " bytes came";
  ASSERT_NO_FATAL_FAILURE(toTheArtistForm(s));
  s.send(handle + "\r");
  for (int i = 0; i < 13; ++i) s.send("\r");
  for (int i = 0; i < 5; ++i) s.send("y\r");
  for (int i = 0; i < 7; ++i) s.send("\r");
  ASSERT_TRUE(s.waitForText("Yes, Save this Application !")) << s.dump();
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Enter filename to save to (8 digits max, no extension):")) << s.dump();
  s.send(name + "\r");
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  ASSERT_TRUE(s.waitForText("Saving " + upper + ".VAF...Done.")) << s.dump();
}

// From the Done of the save to the farewell: Enter, then Quit, Yes.
void quit(DoorSession& s) {
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
  s.send(keys::kLeft);
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Nah")) << s.dump();
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Thank you for applying!")) << s.dump();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// --- Drop files ------------------------------------------------------------

struct DropCase {
  const char* what;
  DoorLinkKind link;
  std::string name;  // the file's name
  std::vector<std::string> lines;
  std::string folder;  // where the application must land, below DIR
  std::string node;    // as the record names it
  bool asFolder = false;  // --dropfile names the folder
};

std::vector<DropCase> dropCases() {
  const std::string h = std::to_string(DoorSession::kSocketFd);
  return {
      {"DOOR32.SYS", DoorLinkKind::Socket, "DOOR32.SYS", door32("2", h, "Mystic BBS 1.12", "Zeb Quarrow"), "Zeb~20Quarrow",
       "node 3"},
      {"door32.sys", DoorLinkKind::Socket, "door32.sys", door32("2", h, "Mystic BBS 1.12", "zeb"), "zeb", "node 3"},
      {"a node's folder", DoorLinkKind::Socket, "door32.sys", door32("2", h, "Mystic BBS 1.12", "Folder"), "Folder",
       "node 3", true},
      {"DOOR.SYS, 52 lines", DoorLinkKind::StdioSocket, "DOOR.SYS",
       linesWith(52, {{1, "COM0:"}, {4, "5"}, {10, "Joe Average"}, {19, "30"}, {20, "GR"}, {36, "Gapper"}}), "Gapper",
       "node 5"},
      {"DOOR.SYS, 31 lines", DoorLinkKind::StdioSocket, "door.sys",
       linesWith(31, {{1, "COM1:"}, {4, "6"}, {10, "Ann Short"}, {19, "30"}, {20, "GR"}}), "Ann~20Short", "node 6"},
      {"DORINFO1.DEF", DoorLinkKind::StdioSocket, "DORINFO1.DEF",
       {"Gates BBS", "Dick", "Dennison", "COM0", "0 BAUD,N,8,1", "0", "Dora", "Info", "Hamburg", "1", "10", "30", "-1"},
       "Dora~20Info", "node 1"},
      {"CHAIN.TXT", DoorLinkKind::StdioSocket, "CHAIN.TXT",
       linesWith(31, {{1, "27"}, {2, "Chainer"}, {3, "Joe Average"}, {14, "1"}, {16, "1800"}}), "Chainer", "node -"},
  };
}

TEST(DoorBoardsE2e, EveryKindOfDropFileSavesInTheCallersFolder) {
  for (const DropCase& c : dropCases()) {
    TempDir dir;
    DoorSessionOptions o;
    o.link = c.link;
    o.workdir = dir.path;
    o.dropLines = c.lines;
    o.dropName = c.name;
    o.extraArgs = {"--dir", dir.path + "/apps"};
    if (c.asFolder) o.extraArgs.insert(o.extraArgs.end(), {"--dropfile", dir.path});
    DoorSession s(o);
    ASSERT_NO_FATAL_FAILURE(saveAs(s, "joe")) << c.what;
    EXPECT_EQ(dir.read("apps/" + c.folder + "/JOE.VAF").size(), kApplicationFileBytes) << c.what;
    s.send("\r\x03");
    EXPECT_EQ(s.exitCode(), 255) << c.what;
    const std::string err = s.errorText();
    EXPECT_NE(err.find(c.node + " \""), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find(": saved JOE.VAF at " + dir.path + "/apps/" + c.folder + "/JOE.VAF\n"), std::string::npos)
        << c.what << ": " << err;
    EXPECT_NE(err.find(": call ended by Ctrl-C\n"), std::string::npos) << c.what << ": " << err;
  }
}

TEST(DoorBoardsE2e, EveryKindOfDropFileTellsAnAsciiCallerAndNamesAFault) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> ascii;      // the caller has no ANSI
    std::vector<std::string> malformed;  // a fault on one line
    std::string says;
  };
  const std::vector<Case> cases = {
      {"DOOR32.SYS", "door32.sys", door32("0", "-1", "Mystic", "Joe", "30", "0"), door32("0", "-1", "Mystic", "Joe", "x"),
       ", line 9: the minutes left is not a number: \"x\""},
      {"DOOR.SYS", "DOOR.SYS", linesWith(52, {{4, "1"}, {10, "Joe"}, {19, "30"}, {20, "NG"}}),
       linesWith(52, {{4, "1"}, {10, "Joe"}, {19, "30"}, {20, "COLOR"}}),
       ", line 20: the graphics mode is not GR, NG or 7E: \"COLOR\""},
      {"DORINFO1.DEF", "DORINFO1.DEF", linesWith(13, {{7, "Joe"}, {10, "0"}, {12, "30"}}),
       linesWith(11, {{7, "Joe"}}), ", line 12: missing: the file has 11 lines"},
      {"CHAIN.TXT", "chain.txt", linesWith(31, {{2, "Joe"}, {14, "0"}, {16, "600"}}),
       linesWith(31, {{2, "Joe"}, {14, "1"}, {16, "ten"}}), ", line 16: the seconds left is not a number: \"ten\""},
  };
  for (const Case& c : cases) {
    {
      TempDir dir;
      DoorSessionOptions o;
      o.link = DoorLinkKind::StdioSocket;
      o.workdir = dir.path;
      o.dropLines = c.ascii;
      o.dropName = c.name;
      DoorSession s(o);
      EXPECT_EQ(s.exitCode(), 0) << c.what;
      EXPECT_EQ(s.wire(), "VORNAPP needs ANSI: switch your terminal to ANSI emulation and call again.\r\n")
          << c.what;
    }
    TempDir dir;
    DoorSessionOptions o;
    o.link = DoorLinkKind::StdioSocket;
    o.workdir = dir.path;
    o.dropLines = c.malformed;
    o.dropName = c.name;
    o.extraArgs = {"--dir", dir.path + "/apps"};
    DoorSession s(o);
    EXPECT_EQ(s.exitCode(), 2) << c.what;
    const std::string err = s.errorText();
    EXPECT_EQ(err.rfind("vornapp: drop file " + s.dropFilePath() + c.says, 0), 0u) << c.what << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    // The caller reads which line is wrong, in one line of at most 79
    // columns, and nothing of the file or its name.
    const std::string wire = s.wire();
    EXPECT_EQ(wire.rfind("VORNAPP cannot start: the drop file, line ", 0), 0u) << c.what << ": " << wire;
    EXPECT_TRUE(wire.ends_with("\r\n")) << wire;
    EXPECT_LE(wire.size(), 81u) << wire;
    EXPECT_EQ(wire.find(dir.path), std::string::npos) << wire;
    EXPECT_FALSE(dir.exists("apps")) << c.what;
  }
}

// --- Links -----------------------------------------------------------------

struct LinkCase {
  const char* name;
  DoorLinkKind link;
  std::vector<std::string> lines;  // the DOOR32.SYS; empty: none
  std::vector<std::string> args;
  bool spareSocket = false;  // the board's own socket to the caller at the handle
  bool clientTelnet = true;  // the caller's side sees telnet
  std::string fallback;      // what the line on standard error says ("" none)
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class DoorLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DoorLinks, SaveAnApplicationInTheCallersFolder) {
  const LinkCase& c = GetParam();
  TempDir dir;
  DoorSessionOptions o;
  o.link = c.link;
  o.workdir = dir.path;
  o.dropFile = !c.lines.empty();
  if (!c.lines.empty()) o.dropLines = c.lines;
  o.spareSocket = c.spareSocket;
  o.clientTelnet = c.clientTelnet;
  o.extraArgs = {"--dir", dir.path};
  o.extraArgs.insert(o.extraArgs.end(), c.args.begin(), c.args.end());
  DoorSession s(o);
  if (c.spareSocket) {
    // The board reads the caller's socket itself: what comes there is the
    // board's, never the door's.
    const std::string forTheBoard = "board's own bytes\r";
    ASSERT_EQ(::write(s.spareSocket(), forTheBoard.data(), forTheBoard.size()),
              static_cast<ssize_t>(forTheBoard.size()));
  }
  // The handle holds a 255: over telnet it goes doubled; without telnet
  // it is one plain byte.
  const std::string b255 = c.clientTelnet ? "\xff\xff" : "\xff";
  ASSERT_NO_FATAL_FAILURE(saveAs(s, "joe", "Z" + b255 + "Q"));
  // Without a drop file the files go to DIR itself.
  const std::string file = dir.read(c.lines.empty() ? "JOE.VAF" : "Joe/JOE.VAF");
  ASSERT_EQ(file.size(), kApplicationFileBytes) << c.name;
  EXPECT_EQ(file.substr(62 + cellOffset(16, 7), 6), std::string("Z\x0e\xff\x0eQ\x0e", 6)) << "a 255 typed is a key";
  s.send("\r\x03");
  EXPECT_EQ(s.exitCode(), 255);
  if (!c.clientTelnet) {
    for (const char* command : {"\xff\xfb", "\xff\xfd", "\xff\xfa", "\xff\xff"})
      EXPECT_EQ(s.wire().find(command), std::string::npos) << "no telnet command reaches the caller";
  }
  if (c.spareSocket) {
    EXPECT_EQ(s.unreadOnSpareSocket(), "board's own bytes\r") << "the door never read the board's socket";
  }
  const std::string err = s.errorText();
  const auto lines = linesOf(err);
  if (c.fallback.empty()) {
    EXPECT_EQ(err.find("the caller is on"), std::string::npos) << err;
  } else {
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(c.fallback) != std::string::npos; }), 1)
        << err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    AsBoardsHandThem, DoorLinks,
    ::testing::Values(
        // Synchronet, Standard I/O: a pty, comm type 0, handle -1.
        LinkCase{"Comm0PtyNoHandle", DoorLinkKind::Pty, door32("0", "-1"), {}, false, false, ""},
        // ENiGMA½ stdio: a pty, comm type 2, handle -1.
        LinkCase{"Comm2PtyNoHandle", DoorLinkKind::Pty, door32("2", "-1"), {}, false, false,
                 "comm type 2, but there is no comm handle (-1): the caller is on standard I/O"},
        // WWIV, DOOR32 (Socket): /dev/null on standard input, the live socket on line 2.
        LinkCase{"Comm0DevNullAndASocket", DoorLinkKind::Socket, door32("0", kHandle, "WWIV 5.9.0", "Joe", "600"), {},
                 false, true, "comm type 0, but standard input is /dev/null: the caller is on the socket of line 2"},
        // WWIV, STDIO: a pty, and the caller's socket open in the door, WWIV reading it.
        LinkCase{"Comm0PtyAndTheBoardsSocket", DoorLinkKind::Pty, door32("0", kHandle, "WWIV 5.9.0", "Joe", "600"), {},
                 true, false, ""},
        LinkCase{"Comm2SocketTelnetNo", DoorLinkKind::Socket, door32("2", kHandle), {"--telnet", "no"}, false, false,
                 ""},
        // Synchronet, Socket: its own loopback pair, telnet spoken by Synchronet.
        LinkCase{"Comm2SynchronetSocket", DoorLinkKind::Socket,
                 door32("2", kHandle, "Synchronet BBS for Linux  Version 3.22a"), {}, false, false, ""},
        LinkCase{"Comm2SynchronetSocketTelnetYes", DoorLinkKind::Socket,
                 door32("2", kHandle, "Synchronet BBS for Linux  Version 3.22a"), {"--telnet", "yes"}, false, true,
                 ""},
        // ENiGMA½, io socket: the board listens, the door connects.
        LinkCase{"ConnectToTheBoard", DoorLinkKind::Connect, door32("2", "-1"), {}, false, false, ""},
        // A socket on standard input speaks telnet, with a drop file or without.
        LinkCase{"StdioSocketComm0", DoorLinkKind::StdioSocket, door32("0", "-1"), {}, false, true, ""},
        LinkCase{"StdioSocketNoDropFile", DoorLinkKind::StdioSocket, {}, {}, false, true, ""},
        LinkCase{"StdioSocketTelnetNo", DoorLinkKind::StdioSocket, door32("0", "-1"), {"--telnet", "no"}, false, false,
                 ""}),
    [](const ::testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

// What a telnet client may send, on every way in that speaks telnet: no
// byte of a command is a key, nothing ends the door, IAC IAC is one 255.
// Under --telnet no a 255 is a plain key.
TEST(DoorBoardsE2e, TelnetCommandsOnEveryWayInTypeNoKey) {
  struct Way {
    const char* name;
    DoorLinkKind link;
    std::vector<std::string> lines;  // empty: no drop file
    std::vector<std::string> args;
  };
  const std::vector<Way> ways = {
      {"socket on standard input", DoorLinkKind::StdioSocket, {}, {}},
      {"socket on standard input, comm type 0", DoorLinkKind::StdioSocket, door32("0", "-1"), {}},
      {"comm type 2", DoorLinkKind::Socket, door32("2", kHandle), {}},
  };
  struct Stream {
    const char* name;
    std::vector<std::string> writes;
    std::u32string typed;  // what the handle field then shows before the Q
  };
  const std::vector<Stream> streams = {
      {"IAC DO SGA", {std::string("\xff\xfd\x03", 3)}, U""},
      {"NAWS", {std::string("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 12)}, U""},
      {"IAC IAC", {std::string("\xff\xff", 2)}, U"\u00a0"},
      {"an IAC split in two", {std::string("\xff", 1), std::string("\xfd\x03", 2)}, U""},
  };
  auto run = [&](const std::string& what, DoorSessionOptions o, const Stream& stream, const std::u32string& typed) {
    TempDir dir;
    o.workdir = dir.path;
    o.extraArgs.insert(o.extraArgs.end(), {"--dir", dir.path});
    DoorSession s(o);
    ASSERT_NO_FATAL_FAILURE(toTheArtistForm(s)) << what;
    for (const std::string& w : stream.writes) {
      s.send(w);
      s.waitUntil([] { return false; }, 60ms);  // a write of its own
    }
    s.send("Q\r");
    const std::u32string want = typed + U"Q";
    auto shown = [&] {
      for (std::size_t i = 0; i < want.size(); ++i)
        if (s.cell(16 + static_cast<int>(i), 7).glyph != want[i]) return false;
      return s.cell(16 + static_cast<int>(want.size()), 7).glyph == U' ';
    };
    EXPECT_TRUE(s.waitUntil(shown)) << what << "\n" << s.dump();
    EXPECT_TRUE(s.running()) << what;
  };
  for (const Way& w : ways) {
    for (const Stream& st : streams) {
      DoorSessionOptions o;
      o.link = w.link;
      o.dropFile = !w.lines.empty();
      if (!w.lines.empty()) o.dropLines = w.lines;
      o.extraArgs = w.args;
      run(std::string(w.name) + ", " + st.name, o, st, st.typed);
    }
  }
  DoorSessionOptions plain;
  plain.link = DoorLinkKind::StdioSocket;
  plain.dropFile = false;
  plain.clientTelnet = false;
  plain.extraArgs = {"--telnet", "no"};
  run("--telnet no, IAC IAC", plain, streams[2], U"\u00a0\u00a0");
}

TEST(DoorBoardsE2e, NoCallerOnAnyWayEndsWithOneLine) {
  struct Case {
    std::vector<std::string> lines;
    std::string says;
  };
  const std::vector<Case> cases = {
      {door32("2", "-1"), ", line 2: there is no comm handle (-1), and standard input is /dev/null"},
      {door32("2", "-999"), ", line 2: there is no comm handle (-999), and standard input is /dev/null"},
      {door32("0", "-1"), ", line 2: standard input is /dev/null, and there is no comm handle (-1)"},
      {door32("0", "sock"), ", line 2: standard input is /dev/null, and the comm handle is not a number: \"sock\""},
      {door32("2", "2"), ", line 2: the comm handle 2 is not a socket, and standard input is /dev/null"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DoorSessionOptions o;
    o.link = DoorLinkKind::Socket;  // standard I/O is /dev/null
    o.workdir = dir.path;
    o.dropLines = c.lines;
    DoorSession s(o);
    EXPECT_EQ(s.exitCode(), 2) << c.says;
    const std::string err = s.errorText();
    EXPECT_EQ(err, "vornapp: drop file " + s.dropFilePath() + c.says + "\n");
  }
  // A line with ESC, OSC and C1 bytes is shown escaped.
  TempDir dir;
  DoorSessionOptions o;
  o.link = DoorLinkKind::Socket;
  o.workdir = dir.path;
  o.dropLines = door32("2\x1b]0;PWN\x07\xc2\x9b\x9b", kHandle);
  DoorSession s(o);
  EXPECT_EQ(s.exitCode(), 2);
  const std::string err = s.errorText();
  ASSERT_NE(err.find(", line 1: the comm type is not a number: \"2\\x1b]0;PWN\\x07"), std::string::npos) << err;
  for (std::size_t i = 0; i + 1 < err.size(); ++i) {
    const auto b = static_cast<unsigned char>(err[i]);
    EXPECT_TRUE(b >= 32 && b != 127 && !(b >= 0x80 && b < 0xa0)) << "byte " << int(b) << " in " << err;
  }
}

// --- The record --------------------------------------------------------------

TEST(DoorBoardsE2e, SixteenCallersAtOnceLeaveThirtyTwoWholeLinesInTheLog) {
  TempDir dir;
  const std::string log = dir.path + "/vornapp.log";
  constexpr int kCallers = 16;
  std::vector<std::unique_ptr<TempDir>> nodes;
  std::vector<std::unique_ptr<DoorSession>> callers;
  for (int i = 0; i < kCallers; ++i) {
    nodes.push_back(std::make_unique<TempDir>());
    DoorSessionOptions o = socketDoorIn(*nodes.back(), {"--dir", dir.path, "--log", log});
    o.alias = "Caller" + std::to_string(i);
    callers.push_back(std::make_unique<DoorSession>(o));
  }
  auto all = [&](const std::function<void(DoorSession&)>& step) {
    for (auto& s : callers) step(*s);
  };
  all([](DoorSession& s) { ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump(); });
  all([](DoorSession& s) { s.send("y\r"); });
  all([](DoorSession& s) { ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump(); });
  all([](DoorSession& s) { s.send("\r\r"); });
  all([](DoorSession& s) { ASSERT_TRUE(s.waitForText("Artist Application")) << s.dump(); });
  all([](DoorSession& s) {
    for (int i = 0; i < 14; ++i) s.send("\r");
    for (int i = 0; i < 5; ++i) s.send("y\r");
    for (int i = 0; i < 7; ++i) s.send("\r");
  });
  all([](DoorSession& s) { ASSERT_TRUE(s.waitForText("Yes, Save this Application !", 60s)) << s.dump(); });
  all([](DoorSession& s) { s.send("\rjoe\r"); });
  all([](DoorSession& s) { ASSERT_TRUE(s.waitForText("Saving JOE.VAF...Done.", 60s)) << s.dump(); });
  if (HasFatalFailure()) return;
  all([](DoorSession& s) { s.send("\r"); });
  all([](DoorSession& s) { ASSERT_TRUE(s.waitForText("Apply as...", 60s)) << s.dump(); });
  all([](DoorSession& s) { s.send(keys::kLeft); });
  all([](DoorSession& s) { s.send("\r"); });
  all([](DoorSession& s) { ASSERT_TRUE(s.waitForText("Nah", 60s)) << s.dump(); });
  all([](DoorSession& s) { s.send("\r"); });
  all([](DoorSession& s) { EXPECT_EQ(s.exitCode(std::chrono::milliseconds(60000)), 0); });

  struct stat st {};
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u & ~static_cast<unsigned>(umask(022)));
  const std::string text = readWholeFile(log);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = linesOf(text);
  ASSERT_EQ(lines.size(), 2u * kCallers) << text;
  const std::regex whole(R"re(vornapp: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d node 3 "Caller(\d+)": )re"
                         R"re((saved JOE\.VAF at (.*)/Caller(\d+)/JOE\.VAF|call ended by quit))re");
  std::vector<int> saved(kCallers), ended(kCallers);
  for (const std::string& l : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, whole)) << l;
    const int who = std::stoi(m[1]);
    if (m[3].matched) {
      EXPECT_EQ(m[3].str(), dir.path) << l;
      EXPECT_EQ(std::stoi(m[4]), who) << l;
      ++saved[static_cast<std::size_t>(who)];
    } else {
      EXPECT_EQ(saved[static_cast<std::size_t>(who)], 1) << "the save comes before the end: " << l;
      ++ended[static_cast<std::size_t>(who)];
    }
  }
  EXPECT_EQ(saved, std::vector<int>(kCallers, 1));
  EXPECT_EQ(ended, std::vector<int>(kCallers, 1));
}

TEST(DoorBoardsE2e, TheNotifyProgramGetsThePathTheAliasAndTheNode) {
  TempDir dir;
  const std::string script = dir.path + "/notify.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n"
           "{ printf '%s\\n' \"$@\"; readlink /proc/self/fd/0; } > \"$(dirname \"$0\")/args.txt\"\n"
           "exit 3\n";
  }
  chmod(script.c_str(), 0755);
  DoorSessionOptions o = socketDoorIn(dir, {"--dir", dir.path + "/apps", "--notify", script, "--log", dir.path + "/log"});
  o.alias = "Zeb Quarrow";
  DoorSession s(o);
  ASSERT_NO_FATAL_FAILURE(saveAs(s, "joe"));
  ASSERT_NO_FATAL_FAILURE(quit(s));
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_EQ(dir.read("args.txt"), dir.path + "/apps/Zeb~20Quarrow/JOE.VAF\nZeb Quarrow\n3\n/dev/null\n");
  const std::vector<std::string> log = linesOf(dir.read("log"));
  ASSERT_EQ(log.size(), 3u) << dir.read("log");
  EXPECT_NE(log[0].find(": saved JOE.VAF at "), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("node 3 \"Zeb Quarrow\": notify " + script + " ended with exit status 3"), std::string::npos)
      << log[1];
  EXPECT_NE(log[2].find(": call ended by quit"), std::string::npos) << log[2];
}

TEST(DoorBoardsE2e, WhereStandardErrorIsTheCallersScreenTheRecordWaitsForTheEnd) {
  TempDir dir;
  DoorSessionOptions o;
  o.link = DoorLinkKind::Pty;
  o.stderrOnLink = true;
  o.workdir = dir.path;
  o.dropLines = door32("0", "6", "WWIV 5.9.0", "Joe", "600");
  o.extraArgs = {"--dir", dir.path};
  DoorSession s(o);
  ASSERT_NO_FATAL_FAILURE(saveAs(s, "joe"));
  s.waitUntil([] { return false; }, 200ms);
  EXPECT_EQ(s.wire().find("vornapp: "), std::string::npos) << "nothing over the page while the call lasts";
  s.send("\r\x03");
  EXPECT_EQ(s.exitCode(), 255);
  const std::string wire = s.wire();
  const std::size_t saved = wire.find(": saved JOE.VAF at " + dir.path + "/Joe/JOE.VAF");
  ASSERT_NE(saved, std::string::npos) << wire.substr(wire.size() > 400 ? wire.size() - 400 : 0);
  EXPECT_NE(wire.find(": call ended by Ctrl-C", saved), std::string::npos);
}

// --- Failures reach the caller and the board's log ------------------------------

TEST(DoorBoardsE2e, AStartUpRefusalAndASaveFailureReachTheCallerAndTheLog) {
  {
    TempDir dir;
    std::ofstream(dir.path + "/Joe") << "in the way";
    DoorSession s(socketDoorIn(dir, {"--dir", dir.path}));
    EXPECT_EQ(s.exitCode(), 2);
    EXPECT_NE(s.wire().find("VORNAPP cannot start: cannot create the folder " + dir.path + "/Joe"), std::string::npos)
        << s.wire();
    const std::string err = s.errorText();
    EXPECT_NE(err.find("node 3 \"Joe\": cannot create the folder " + dir.path + "/Joe"), std::string::npos) << err;
  }
  TempDir dir;
  ASSERT_EQ(mkdir((dir.path + "/Joe").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir.path + "/Joe/JOE.VAF").c_str(), 0777), 0);
  DoorSession s(socketDoorIn(dir, {"--dir", dir.path}));
  ASSERT_NO_FATAL_FAILURE(toTheArtistForm(s));
  for (int i = 0; i < 14; ++i) s.send("\r");
  for (int i = 0; i < 5; ++i) s.send("y\r");
  for (int i = 0; i < 7; ++i) s.send("\r");
  ASSERT_TRUE(s.waitForText("Yes, Save this Application !")) << s.dump();
  s.send("\rjoe\r");
  ASSERT_TRUE(s.waitForText("Cannot save JOE.VAF:")) << s.dump();
  ASSERT_TRUE(s.waitUntil([&] { return s.errorText().find("cannot save JOE.VAF at ") != std::string::npos; }))
      << s.errorText();
  EXPECT_NE(s.errorText().find("node 3 \"Joe\": cannot save JOE.VAF at " + dir.path + "/Joe/JOE.VAF: "),
            std::string::npos)
      << s.errorText();
  s.send("\x03");
  EXPECT_EQ(s.exitCode(), 255);
}

// --- Without a board: socat and a telnet client ----------------------------------

TEST(DoorBoardsE2e, TheReadmesSocatLineWithAScriptedTelnetClient) {
  if (access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "socat is not installed (Debian package socat)";
  TempDir dir;
  // A free port: taken and let go.
  int port = 0;
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port = ntohs(a.sin_port);
    close(fd);
  }
  DoorSessionOptions o;
  o.link = DoorLinkKind::TcpClient;
  o.tcpPort = port;
  o.workdir = dir.path;
  o.dropFile = false;
  // As the README gives it.
  o.commandLine = std::vector<std::string>{"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",reuseaddr,fork",
                                           std::string("EXEC:") + VORNAPP_BINARY + " --door --dir " + dir.path};
  DoorSession s(o);
  // What Debian's telnet says first, with offers the door has no use for.
  const std::string hello("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"
                          "\xff\xfb\x18\xff\xfb\x22", 24);
  s.send(hello);
  ASSERT_NO_FATAL_FAILURE(saveAs(s, "joe"));
  EXPECT_EQ(dir.read("JOE.VAF").size(), kApplicationFileBytes);
  ASSERT_NO_FATAL_FAILURE(quit(s));
  EXPECT_TRUE(s.waitUntil([&] { return s.linkClosed(); })) << "the door ends, and socat closes the connection";
}

// --- The record stays off the caller's link; the door keeps only its own --------

// A private stand-in for /dev/log that the door is pointed at, in the
// test's folder; the door's messages may come some time after its start.
struct SystemLog : testing::SystemLogListener {
  explicit SystemLog(const TempDir& dir) : SystemLogListener(dir.path + "/log.sock") {}
  std::vector<std::string> messages() { return SystemLogListener::messages(2000, 100); }
};

// Standard error the caller's pty (WWIV's STDIO, ENiGMA's stdio) or a pipe
// the board shows the caller (Synchronet's Standard I/O): a save and the
// call's end put no record byte on the link; the lines go to the --log
// file, else to the system log, tagged vornapp.
struct RecordCase {
  const char* what;
  DoorLinkKind link;
  bool stderrOnLink, logFile;
};

class RecordPlaces : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordPlaces, TheRecordNeverReachesTheCaller) {
  const RecordCase& c = GetParam();
  {
    TempDir dir;
    SystemLog syslog(dir);
    DoorSessionOptions o;
    o.link = c.link;
    o.stderrOnLink = c.stderrOnLink;
    o.workdir = dir.path;
    o.dropLines = door32("0", "-1", "WWIV 5.9.0", "Joe", "600");
    o.extraArgs = {"--dir", dir.path};
    if (c.logFile) o.extraArgs.insert(o.extraArgs.end(), {"--log", dir.path + "/door.log"});
    o.recordOnStandardError = false;
    o.shellFirst = syslog.environment();
    DoorSession s(o);
    ASSERT_NO_FATAL_FAILURE(saveAs(s, "joe")) << c.what;
    ASSERT_NO_FATAL_FAILURE(quit(s)) << c.what;
    EXPECT_EQ(s.exitCode(), 0) << c.what;
    EXPECT_EQ(s.wire().find("vornapp"), std::string::npos) << c.what;
    EXPECT_EQ(s.errorText(), "") << c.what;
    std::vector<std::string> lines = c.logFile ? linesOf(dir.read("door.log")) : syslog.messages();
    ASSERT_EQ(lines.size(), 2u) << c.what << ": " << (lines.empty() ? "" : lines[0]);
    EXPECT_NE(lines[0].find("node 3 \"Joe\": saved JOE.VAF at " + dir.path + "/Joe/JOE.VAF"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("node 3 \"Joe\": call ended by quit")) << lines[1];
    if (!c.logFile) {
      const std::string tag = " vornapp[" + std::to_string(s.pid()) + "]: ";
      for (const std::string& l : lines) EXPECT_TRUE(l.rfind("<13>", 0) == 0 && l.find(tag) != std::string::npos) << l;
    } else {
      EXPECT_TRUE(syslog.messages().empty()) << c.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DoorBoardsE2e, RecordPlaces,
                         ::testing::Values(RecordCase{"a pty, the system log", DoorLinkKind::Pty, true, false},
                                           RecordCase{"a pty, --log FILE", DoorLinkKind::Pty, true, true},
                                           RecordCase{"pipes, the system log", DoorLinkKind::Pipes, false, false}),
                         [](const auto& info) {
                           return std::string(info.param.link == DoorLinkKind::Pty ? "Pty" : "Pipes") +
                                  (info.param.logFile ? "LogFile" : "SystemLog");
                         });

// A malformed drop file with standard output and error one pty: the caller
// reads the refusal on the link, CR LF, within 79 columns, and nothing of
// the file; the record has the sysop's line.
TEST(DoorBoardsE2e, ARefusalAtTheStartIsWrittenOnTheCallersLink) {
  TempDir dir;
  SystemLog syslog(dir);
  DoorSessionOptions o;
  o.link = DoorLinkKind::Pty;
  o.stderrOnLink = true;
  o.workdir = dir.path;
  o.dropLines = linesWith(31, {{2, "SECRETALIAS"}, {3, "Joe Average"}, {14, "1"}, {16, "forever"}});
  o.dropName = "CHAIN.TXT";
  o.recordOnStandardError = false;
  o.shellFirst = syslog.environment();
  DoorSession s(o);
  EXPECT_EQ(s.exitCode(), 2);
  // Within the caller's 79 columns: the sysop is not asked for where it
  // would not fit.
  const std::string line = "VORNAPP cannot start: the drop file, line 16: the seconds left is not a number.\r\n";
  EXPECT_LE(line.size(), 81u);
  EXPECT_NE(s.wire().find(line), std::string::npos) << s.wire();
  EXPECT_EQ(s.wire().find("forever"), std::string::npos);
  EXPECT_EQ(s.wire().find("vornapp"), std::string::npos);
  const std::vector<std::string> said = syslog.messages();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].ends_with("]: drop file " + s.dropFilePath() + ", line 16: the seconds left is not a number: \"forever\""))
      << said[0];
}

// A --log that nobody could write without waiting (a FIFO with no reader,
// a device, a folder) is refused at once with one line, exit code 2.
TEST(DoorBoardsE2e, ALogThatIsNoRegularFileIsRefusedAtTheStart) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path + "/fifo").c_str(), 0600), 0);
  for (const std::string& log : {dir.path + "/fifo", std::string("/dev/null"), dir.path}) {
    DoorSession s(socketDoorIn(dir, {"--dir", dir.path, "--log", log}));
    EXPECT_EQ(s.exitCode(1000ms), 2) << log;
    const std::string err = s.errorText();
    EXPECT_EQ(err.rfind("vornapp: cannot open the log " + log + ": ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  // A caller on standard I/O is told, without the log's name.
  DoorSessionOptions o;
  o.link = DoorLinkKind::Pipes;
  o.workdir = dir.path;
  o.extraArgs = {"--dir", dir.path, "--log", dir.path + "/fifo"};
  DoorSession s(o);
  EXPECT_EQ(s.exitCode(1000ms), 2);
  EXPECT_EQ(s.wire(), "VORNAPP cannot start: the sysop's log cannot be opened. Please tell the sysop.\r\n");
}

// The door started with a board's listening socket and another socket
// inherited on 5 and 6 (and the board's own caller socket on 7): once the
// link is chosen none of them is open in the door, and the notify program
// sees only 0-2.
TEST(DoorBoardsE2e, OnlyTheDescriptorsItUses) {
  TempDir dir;
  const int listening = socket(AF_INET, SOCK_STREAM, 0);  // inherited: no close-on-exec
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  const std::string script = dir.path + "/notify.sh";
  std::ofstream(script) << "#!/bin/sh\nexec ls /proc/self/fd > \"$(dirname \"$0\")/fds.txt\"\n";
  chmod(script.c_str(), 0755);
  DoorSessionOptions o;
  o.link = DoorLinkKind::Pipes;
  o.workdir = dir.path;
  o.spareSocket = true;
  o.shellFirst = "exec 5<&" + std::to_string(DoorSession::kSocketFd) + " 6<&" + std::to_string(listening);
  o.extraArgs = {"--dir", dir.path, "--notify", script};
  DoorSession s(o);
  close(listening);
  ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
  std::vector<std::string> open;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(s.pid()) + "/fd"))
    open.push_back(e.path().filename());
  std::sort(open.begin(), open.end());
  EXPECT_EQ(open, (std::vector<std::string>{"0", "1", "2"}));
  ASSERT_NO_FATAL_FAILURE(saveAs(s, "joe"));
  ASSERT_NO_FATAL_FAILURE(quit(s));
  EXPECT_EQ(s.exitCode(), 0);
  // ls holds a fourth: the folder it lists.
  EXPECT_EQ(linesOf(dir.read("fds.txt")), (std::vector<std::string>{"0", "1", "2", "3"}));
}

// --- The charset where no board converts -----------------------------------------

// WWIV converts nothing, and nothing does without a drop file: with no
// --charset the door asks the caller's terminal where its cursor moved, and
// a caller answering as a UTF-8 terminal gets UTF-8, one answering as a
// CP437 terminal CP437. Where the board converts (Mystic here) nothing is
// asked.
TEST(DoorBoardsE2e, WithoutACharsetWwivCallersAreAsked) {
  struct Case {
    const char* what;
    DoorLinkKind link;
    std::vector<std::string> lines;  // empty: no drop file
    bool asked;
    int column;  // where the caller says the cursor went after the glyph
    bool utf8;
  };
  const std::vector<Case> cases = {
      {"WWIV, a UTF-8 caller", DoorLinkKind::Socket, door32("2", kHandle, "WWIV 5.9.0"), true, 2, true},
      {"WWIV, a CP437 caller", DoorLinkKind::Socket, door32("2", kHandle, "WWIV 5.9.0"), true, 3, false},
      {"no drop file, a UTF-8 caller", DoorLinkKind::StdioSocket, {}, true, 2, true},
      {"no drop file, a CP437 caller", DoorLinkKind::StdioSocket, {}, true, 3, false},
      {"Mystic", DoorLinkKind::Socket, door32("2", kHandle), false, 0, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DoorSessionOptions o;
    o.link = c.link;
    o.workdir = dir.path;
    o.dropFile = !c.lines.empty();
    if (!c.lines.empty()) o.dropLines = c.lines;
    o.utf8 = c.utf8;
    o.extraArgs = {"--dir", dir.path};
    DoorSession s(o);
    const std::string request = "\x1b[6n";
    if (c.asked) {
      // The first request after a CR, the second after the two-byte glyph.
      ASSERT_TRUE(s.waitUntil([&] { return s.wire().find(request) != std::string::npos; })) << c.what;
      s.send("\x1b[1;1R");
      ASSERT_TRUE(s.waitUntil([&] { return s.wire().find("\xc3\xa9" + request) != std::string::npos; })) << c.what;
      s.send("\x1b[1;" + std::to_string(c.column) + "R");
    }
    ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << c.what << s.dump();
    EXPECT_EQ(s.wire().find("\xc3\xa9") != std::string::npos, c.asked) << c.what;
    s.send("y\r");
    ASSERT_TRUE(s.waitForText("Apply as...")) << c.what << s.dump();
    // The main picture's blocks: UTF-8 (U+2588 and its kin) or CP437 bytes.
    EXPECT_EQ(s.wire().find("\xe2\x96") != std::string::npos, c.utf8) << c.what;
  }
}

// --- The README's board entries -------------------------------------------------

std::string readme() { return readWholeFile(std::string(VORNAPP_SOURCE_DIR) + "/README.md"); }

// Each entry as the README gives it fits its board's field: WWIV's chain
// editor takes 78 characters of a Filename, Synchronet cuts a command line
// at 100.
TEST(DoorBoardsE2e, TheReadmesBoardEntriesFitTheirFields) {
  struct Field {
    std::regex line;
    std::size_t limit;
    int atLeast;
  };
  const std::vector<Field> fields = {{std::regex(R"(^    Command Line +(.*)$)"), 100, 3},
                                     {std::regex(R"(^    B\) Filename +: (.*)$)"), 78, 2}};
  const std::vector<std::string> lines = linesOf(readme());
  for (const Field& f : fields) {
    int found = 0;
    for (const std::string& l : lines) {
      std::smatch m;
      if (!std::regex_match(l, m, f.line)) continue;
      ++found;
      const std::string entry = m[1];
      EXPECT_LE(entry.size(), f.limit) << entry;
      EXPECT_NE(entry.find("--dropfile "), std::string::npos) << entry;
    }
    EXPECT_GE(found, f.atLeast);
  }
}

// The wrapper script the README shows, run as Synchronet's Socket entry
// runs it: the caller saves, the log has the save, the notify program's
// end and the call's end, and the mail program got the file.
TEST(DoorBoardsE2e, TheReadmesWrapperScriptSavesAndLogs) {
  TempDir dir;
  const std::string text = readme();
  const std::string head = "    #!/bin/sh\n    # /opt/vornapp/bin/vornapp-door:";
  const std::size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos);
  std::string script;
  for (const std::string& l : linesOf(text.substr(at))) {
    if (l.rfind("    ", 0) != 0) break;
    script += l.substr(4) + "\n";
  }
  auto replaceAll = [](std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size())) s.replace(i, from.size(), to);
  };
  replaceAll(script, "/opt/vornapp/bin/vornapp-mail", dir.path + "/mail.sh");
  replaceAll(script, "/opt/vornapp/bin/vornapp ", std::string(VORNAPP_BINARY) + " ");
  replaceAll(script, "/srv/vornapp", dir.path + "/srv");
  ASSERT_EQ(mkdir((dir.path + "/srv").c_str(), 0755), 0);
  std::ofstream(dir.path + "/vornapp-door") << script;
  chmod((dir.path + "/vornapp-door").c_str(), 0755);
  std::ofstream(dir.path + "/mail.sh") << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" > \"$(dirname \"$0\")/mail.txt\"\n";
  chmod((dir.path + "/mail.sh").c_str(), 0755);
  ASSERT_EQ(mkdir((dir.path + "/node3").c_str(), 0755), 0);  // the session writes its own in dir
  const std::string drop =
      writeDropFile(dir.path + "/node3", door32("2", kHandle, "Synchronet BBS for Linux  Version 3.22a", "Zeb Quarrow"));
  DoorSessionOptions o;
  o.link = DoorLinkKind::Socket;
  o.workdir = dir.path;
  o.dropFile = false;
  o.clientTelnet = false;
  // The entry: "vornapp-door --dropfile %f --telnet no".
  o.commandLine = std::vector<std::string>{dir.path + "/vornapp-door", "--dropfile", drop, "--telnet", "no"};
  DoorSession s(o);
  ASSERT_NO_FATAL_FAILURE(saveAs(s, "joe"));
  ASSERT_NO_FATAL_FAILURE(quit(s));
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_EQ(s.errorText(), "");
  const std::string saved = dir.path + "/srv/Zeb~20Quarrow/JOE.VAF";
  EXPECT_EQ(dir.read("srv/Zeb~20Quarrow/JOE.VAF").size(), kApplicationFileBytes);
  const std::vector<std::string> log = linesOf(dir.read("srv/vornapp.log"));
  ASSERT_EQ(log.size(), 3u) << dir.read("srv/vornapp.log");
  EXPECT_TRUE(log[0].ends_with("node 3 \"Zeb Quarrow\": saved JOE.VAF at " + saved)) << log[0];
  EXPECT_TRUE(log[1].ends_with("notify " + dir.path + "/mail.sh ended with exit status 0")) << log[1];
  EXPECT_TRUE(log[2].ends_with(": call ended by quit")) << log[2];
  EXPECT_EQ(dir.read("mail.txt"), saved + "|Zeb Quarrow|3\n");
}

}  // namespace
}  // namespace vorn::e2e
