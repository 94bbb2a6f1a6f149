// The drop files, the caller's folder name and the door's command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <fstream>
#include <string>
#include <vector>

#include "apply/app_file.h"
#include "door_main.h"
#include "door/dropfile.h"
#include "support/temp_folder.h"

namespace vorn {
namespace {

// Puts the line end after each line, the last one too, so eleven lines give eleven line ends. A
// test that wants an unfinished last line has to cut the end off afterwards; an empty list gives
// an empty text.
std::string join(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

// Index i holds line i + 1 of a DOOR32.SYS: "5" is the comm handle, "45" the minutes left, "1" the
// emulation and "3" the node. Tests copy this list and change a line or two, so a new value here
// shifts what many of them expect.
const std::vector<std::string> kGood = {"2", "5", "57600", "Mystic BBS 1.12", "17", "Joe Average", "Zeb Quarrow",
                                        "100", "45", "1", "3"};

// Lines numbered from 1: n lines of "0", with the given ones set.
std::vector<std::string> linesWith(std::size_t n, std::vector<std::pair<int, std::string>> set) {
  // The filler is "0" because it reads as a valid number: a numeric line the test leaves alone
  // then causes no refusal of its own. Line numbers must lie in 1 to n, as the index below is not
  // checked.
  std::vector<std::string> lines(n, "0");
  for (auto& [line, value] : set) lines[static_cast<std::size_t>(line - 1)] = value;
  return lines;
}

// One of each format and kind, as the boards write them.
struct Fixture {
  // This is input as well as a label: the test takes the format from it and, for DORINFO, the
  // node. So dorinfoa.def must give node 11, though no line of that file says so.
  const char* name;  // the file's name
  std::vector<std::string> lines;
  std::string alias, realName;
  bool ansi;
  // The expectation is in seconds whatever unit the file uses: "45" minutes become 2700, while the
  // WWIV row's "480" stays 480.
  long long secondsLeft;
  // The CHAIN.TXT row expects -1, which stands for no node known.
  int node;
};

std::vector<Fixture> fixtures() {
  return {
      {"DOOR32.SYS", kGood, "Zeb Quarrow", "Joe Average", true, 45 * 60, 3},
      {"door32.sys", linesWith(11, {{1, "0"}, {2, "-1"}, {4, "Mystic BBS 1.12"}, {6, "Ann Other"}, {7, "ann"}, {9, "8"},
                                    {10, "0"}, {11, "2"}}),
       "ann", "Ann Other", false, 8 * 60, 2},
      // WWIV 5 gives the time in seconds.
      {"DOOR32.SYS", linesWith(11, {{1, "0"}, {2, "6"}, {4, "WWIV 5.9.0"}, {6, "Joe"}, {7, "Joe"}, {9, "480"}, {10, "1"},
                                    {11, "1"}}),
       "Joe", "Joe", true, 480, 1},
      {"DOOR.SYS", linesWith(52, {{1, "COM0:"}, {4, "4"}, {10, "Joe Average"}, {19, "30"}, {20, "GR"}, {36, "Zeb"}}),
       "Zeb", "Joe Average", true, 30 * 60, 4},
      {"door.sys", linesWith(31, {{1, "COM1:"}, {4, "5"}, {10, "Joe Average"}, {19, "12"}, {20, "NG"}}), "",
       "Joe Average", false, 12 * 60, 5},
      {"DORINFO1.DEF", {"Gates BBS", "Dick", "Dennison", "COM0", "0 BAUD,N,8,1", "0", "JOE", "AVERAGE", "Hamburg", "1",
                        "10", "25", "-1"},
       "", "JOE AVERAGE", true, 25 * 60, 1},
      {"dorinfoa.def", {"Gates BBS", "Dick", "Dennison", "COM1", "2400 BAUD,N,8,1", "0", "Zeb", "", "Hamburg", "0", "10",
                        "5"},
       "", "Zeb", false, 5 * 60, 11},
      {"CHAIN.TXT", linesWith(31, {{1, "27"}, {2, "ZEB"}, {3, "Joe Average"}, {14, "1"}, {16, "86220"}, {23, "BBS"}}),
       "ZEB", "Joe Average", true, 86220, -1},
  };
}

TEST(DoorDropFile, EachFormatGivesTheCallerTheirTimeAnsiAndNode) {
  for (const Fixture& f : fixtures()) {
    // CRLF and bare LF must give the same result; a carriage return left on a line would spoil the
    // names and the numbers compared below.
    for (const std::string end : {"\r\n", "\n"}) {
      const auto format = dropFormatNamed(f.name);
      ASSERT_TRUE(format) << f.name;
      auto r = parseDropFile(join(f.lines, end), *format, dorInfoNode(f.name));
      // The std::get after the assertion runs only when the assertion fails, that is, when the
      // variant does not hold a DropFile. On success it would throw, but it is not evaluated then.
      ASSERT_TRUE(std::holds_alternative<DropFile>(r)) << f.name << ": " << std::get<DropFileError>(r).what;
      const DropFile& d = std::get<DropFile>(r);
      EXPECT_EQ(d.alias, f.alias) << f.name;
      EXPECT_EQ(d.realName, f.realName) << f.name;
      EXPECT_EQ(d.callerName(), f.alias.empty() ? f.realName : f.alias) << f.name;
      EXPECT_EQ(d.ansi, f.ansi) << f.name;
      EXPECT_EQ(d.secondsLeft, f.secondsLeft) << f.name;
      EXPECT_EQ(d.node, f.node) << f.name;
    }
  }
  // The last line without its line end; lines past the last one used are ignored.
  std::string text = join(kGood, "\r\n") + "extra line\r\n";
  // Called without a format, parseDropFile reads the text as a DOOR32.SYS; later tests rely on
  // that too.
  EXPECT_TRUE(std::holds_alternative<DropFile>(parseDropFile(text)));
  text = join(kGood, "\r\n");
  // Removes the two bytes of the final CRLF, so the node's "3" ends the text. The node is checked
  // afterwards, since a parser that drops an unfinished last line would lose just that value.
  text.resize(text.size() - 2);
  ASSERT_TRUE(std::holds_alternative<DropFile>(parseDropFile(text)));
  EXPECT_EQ(std::get<DropFile>(parseDropFile(text)).node, 3);
}

TEST(DoorDropFile, TheCommHandleIsReadOnlyWhenAsked) {
  std::vector<std::string> lines = kGood;
  // Blanks around the number and a negative handle are both valid: " 16 " gives 16 and "-1" gives
  // -1.
  for (const auto& [line2, handle] : std::vector<std::pair<std::string, int>>{{"5", 5}, {"-1", -1}, {" 16 ", 16}}) {
    lines[1] = line2;
    auto r = parseDropFile(join(lines, "\r\n"));
    ASSERT_TRUE(std::holds_alternative<DropFile>(r)) << line2;
    auto h = commHandle(std::get<DropFile>(r));
    ASSERT_TRUE(std::holds_alternative<int>(h)) << line2;
    EXPECT_EQ(std::get<int>(h), handle);
  }
  lines[1] = "sock";
  auto r = parseDropFile(join(lines, "\r\n"));
  ASSERT_TRUE(std::holds_alternative<DropFile>(r)) << "a handle the door does not use is no fault";
  auto h = commHandle(std::get<DropFile>(r));
  ASSERT_TRUE(std::holds_alternative<DropFileError>(h));
  EXPECT_EQ(std::get<DropFileError>(h).line, 2);
  EXPECT_EQ(std::get<DropFileError>(h).text, "sock");
}

TEST(DoorDropFile, BoardQuirksFromLine4) {
  std::vector<std::string> lines = kGood;
  lines[3] = "Synchronet BBS for Linux  Version 3.22a";
  EXPECT_FALSE(std::get<DropFile>(parseDropFile(join(lines, "\r\n"))).socketSpeaksTelnet)
      << "Synchronet speaks telnet with the client itself";
  lines[3] = "Mystic BBS 1.12";
  EXPECT_TRUE(std::get<DropFile>(parseDropFile(join(lines, "\r\n"))).socketSpeaksTelnet);
  lines[3] = "WWIV 5.9.0";
  EXPECT_EQ(std::get<DropFile>(parseDropFile(join(lines, "\r\n"))).secondsLeft, 45) << "seconds on line 9";
}

TEST(DoorDropFile, EveryMalformedKindNamesItsLine) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;
    // Counted from 1. For a file that is too short it is the first needed line that is absent, so
    // ten lines of DOOR32.SYS give 11.
    int errorLine;
    const char* says;
  };
  // Takes the line number as the file counts it and works on a copy of kGood, so the cases do not
  // affect each other. The helper named with does the same for a list it is given, and the two
  // nest when a case needs two lines changed.
  auto door32 = [](int line, std::string value) {
    std::vector<std::string> l = kGood;
    l[static_cast<std::size_t>(line - 1)] = std::move(value);
    return l;
  };
  // The three base files below parse as they stand, which makes the one changed line the sole
  // cause of a refusal.
  const std::vector<std::string> chain = linesWith(31, {{2, "ZEB"}, {14, "1"}, {16, "600"}});
  const std::vector<std::string> doorSys = linesWith(52, {{4, "1"}, {19, "30"}, {20, "GR"}});
  const std::vector<std::string> dorInfo(13, "1");
  auto with = [](std::vector<std::string> l, int line, std::string value) {
    l[static_cast<std::size_t>(line - 1)] = std::move(value);
    return l;
  };
  const std::vector<Case> cases = {
      {"DOOR32.SYS", door32(1, "two"), 1, "comm type is not a number"},
      {"DOOR32.SYS", door32(1, "7"), 1, "unknown comm type 7"},
      {"DOOR32.SYS", door32(1, ""), 1, "comm type is not a number"},
      {"DOOR32.SYS", door32(9, "lots"), 9, "minutes left is not a number"},
      {"DOOR32.SYS", door32(10, "ANSI"), 10, "emulation is not a number"},
      {"DOOR32.SYS", door32(11, ""), 11, "node number is not a number"},
      {"DOOR32.SYS", door32(9, "99999999999"), 9, "minutes left is not a number"},
      {"DOOR32.SYS", with(door32(4, "WWIV 5.9.0"), 9, "8m"), 9, "seconds left is not a number"},
      {"DOOR32.SYS", std::vector<std::string>(kGood.begin(), kGood.begin() + 10), 11, "has 10 lines,"},
      {"DOOR.SYS", with(doorSys, 4, "one"), 4, "node number is not a number"},
      {"DOOR.SYS", with(doorSys, 19, ""), 19, "minutes remaining is not a number"},
      {"DOOR.SYS", with(doorSys, 20, "ANSI"), 20, "graphics mode is not GR, NG or 7E"},
      {"DOOR.SYS", linesWith(19, {}), 20, "has 19 lines,"},
      {"DORINFO1.DEF", with(dorInfo, 10, "yes"), 10, "graphics is not a number"},
      {"DORINFO1.DEF", with(dorInfo, 12, "-5"), 12, "minutes remaining is not a number"},
      {"DORINFO1.DEF", std::vector<std::string>(11, "1"), 12, "has 11 lines,"},
      {"CHAIN.TXT", with(chain, 14, "Y"), 14, "ANSI flag is not a number"},
      {"CHAIN.TXT", with(chain, 16, "1e3"), 16, "seconds left is not a number"},
      {"CHAIN.TXT", std::vector<std::string>(15, "1"), 16, "has 15 lines,"},
      {"CHAIN.TXT", with(chain, 5, std::string(513, 'x')), 5, "longer than 512 bytes"},
  };
  for (const Case& c : cases) {
    // The optional is dereferenced unchecked, so a file name in the table must be one that
    // dropFormatNamed knows.
    auto r = parseDropFile(join(c.lines, "\r\n"), *dropFormatNamed(c.file), dorInfoNode(c.file));
    ASSERT_TRUE(std::holds_alternative<DropFileError>(r)) << c.file << ": " << c.says;
    const DropFileError& e = std::get<DropFileError>(r);
    EXPECT_EQ(e.line, c.errorLine) << c.file << ": " << e.what;
    const std::string m = e.message(std::string("/bbs/node3/") + c.file, [](std::string_view s) { return std::string(s); });
    EXPECT_NE(m.find(c.says), std::string::npos) << m;
    EXPECT_EQ(m.find('\n'), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with this prefix.
    EXPECT_EQ(m.rfind(std::string("vornapp: drop file /bbs/node3/") + c.file + ", line " + std::to_string(c.errorLine) + ": ", 0), 0u) << m;
  }
}

TEST(DoorDropFile, TheReportEscapesTheFileNameAndTheLine) {
  std::vector<std::string> lines = kGood;
  // ESC, BEL and the byte 0x9b are control codes that a terminal would obey if the report printed
  // them raw. The path passed to message below carries an ESC as well, so both the name and the
  // quoted line are tried.
  lines[0] = "\x1b]0;PWN\x07\x9b";
  auto r = parseDropFile(join(lines, "\r\n"));
  ASSERT_TRUE(std::holds_alternative<DropFileError>(r));
  const std::string m = std::get<DropFileError>(r).message("/bbs/\x1b[2Jdoor32.sys",
                                                           [](std::string_view s) { return visibleName(s, true); });
  for (char c : m) {
    // A plain char may be signed, which would make 0x9b negative. As an unsigned value it is 155,
    // and the bounds below then admit printable ASCII alone.
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 32 && b != 127 && b < 0x80) << m;
  }
  // The doubled backslashes look for the visible text \x1b and \x07, so the bytes must be spelled
  // out and not just dropped.
  EXPECT_NE(m.find("\\x1b]0;PWN\\x07"), std::string::npos) << m;
}

TEST(DoorDropFile, NamesInAnyCase) {
  // A DORINFO name needs exactly one character before the dot: with none, or with the two of
  // DORINFO12.DEF, it is no known drop file.
  const std::pair<const char*, std::optional<DropFormat>> cases[] = {
      {"DOOR32.SYS", DropFormat::Door32}, {"door32.sys", DropFormat::Door32},   {"Door.Sys", DropFormat::DoorSys},
      {"chain.txt", DropFormat::ChainTxt}, {"DORINFO1.DEF", DropFormat::DorInfo}, {"dorinfoz.def", DropFormat::DorInfo},
      {"DORINFO.DEF", std::nullopt},       {"DORINFO12.DEF", std::nullopt},       {"node1.sys", std::nullopt},
  };
  for (auto [name, format] : cases) EXPECT_EQ(dropFormatNamed(name), format) << name;
  EXPECT_EQ(dorInfoNode("DORINFO9.DEF"), 9);
  // Nodes 1 to 9 are their own digit, 0 stands for 10, and the letters go on from A as 11, so Z,
  // the 26th letter, is 10 + 26 = 36.
  EXPECT_EQ(dorInfoNode("DORINFO0.DEF"), 10);
  EXPECT_EQ(dorInfoNode("DORINFOZ.DEF"), 36);
}

using DropFolder = TempFolder;

TEST(DoorDropFile, AFolderOrANameInAnotherCaseFindsTheFile) {
  DropFolder f;
  const std::vector<std::string> chain = linesWith(31, {{2, "ZEB"}, {14, "1"}, {16, "600"}});
  f.write("chain.txt", join(chain, "\r\n"));
  // Given a folder, readDropFile looks for the known names itself. The path it returns is the file
  // as found on disk, in lower case here.
  auto r = readDropFile(f.path);
  ASSERT_TRUE(std::holds_alternative<DropFile>(r)) << std::get<DropFileError>(r).what;
  EXPECT_EQ(std::get<DropFile>(r).format, DropFormat::ChainTxt);
  EXPECT_EQ(std::get<DropFile>(r).path, f.path + "/chain.txt");
  // DOOR32.SYS first: it names the socket.
  f.write("door32.sys", join(kGood, "\r\n"));
  r = readDropFile(f.path + "/");
  ASSERT_TRUE(std::holds_alternative<DropFile>(r));
  EXPECT_EQ(std::get<DropFile>(r).format, DropFormat::Door32);
  // The name asked for does not exist in this spelling; the lookup falls back to the one that
  // differs in case, and the path below shows the real name.
  r = readDropFile(f.path + "/DOOR32.SYS");
  ASSERT_TRUE(std::holds_alternative<DropFile>(r)) << "Mystic on Linux writes door32.sys";
  EXPECT_EQ(std::get<DropFile>(r).path, f.path + "/door32.sys");
  // An unknown name is read as a DOOR32.SYS.
  r = readDropFile(f.write("node7.drop", join(kGood, "\n")));
  ASSERT_TRUE(std::holds_alternative<DropFile>(r));
  EXPECT_EQ(std::get<DropFile>(r).node, 3);
  // A malformed file names itself as found.
  f.write("door32.sys", "2\r\n");
  // The valid chain.txt is still in the folder, yet the broken door32.sys is reported: a bad file
  // that comes first is not passed over for the next one.
  r = readDropFile(f.path);
  ASSERT_TRUE(std::holds_alternative<DropFileError>(r));
  EXPECT_EQ(std::get<DropFileError>(r).file, f.path + "/door32.sys");
}

TEST(DoorDropFile, WhatCannotBeReadSaysWhy) {
  auto missing = readDropFile("/nonexistent/DOOR32.SYS");
  ASSERT_TRUE(std::holds_alternative<DropFileError>(missing));
  EXPECT_EQ(std::get<DropFileError>(missing).line, 0);
  EXPECT_NE(std::get<DropFileError>(missing).what.find("cannot be opened"), std::string::npos);
  DropFolder f;
  auto empty = readDropFile(f.path);
  ASSERT_TRUE(std::holds_alternative<DropFileError>(empty));
  EXPECT_NE(std::get<DropFileError>(empty).what.find("folder without a drop file"), std::string::npos);
  // A FIFO without a writer would block for ever.
  ASSERT_EQ(mkfifo((f.path + "/DOOR32.SYS").c_str(), 0600), 0);
  // The check on the kind of file has to come before any blocking open or read. If that order is
  // lost, this test hangs instead of failing.
  auto fifo = readDropFile(f.path + "/DOOR32.SYS");
  ASSERT_TRUE(std::holds_alternative<DropFileError>(fifo));
  EXPECT_NE(std::get<DropFileError>(fifo).what.find("is not a regular file"), std::string::npos);
  // A huge file is read only as far as the lines go.
  std::string huge = join(kGood, "\r\n");
  // Adds 20000 lines of 402 bytes, about 8 MB, after the eleven lines that count.
  for (int i = 0; i < 20000; ++i) huge += std::string(400, 'x') + "\r\n";
  auto big = readDropFile(f.write("big.sys", huge));
  EXPECT_TRUE(std::holds_alternative<DropFile>(big));
  auto wide = readDropFile(f.write("wide.sys", std::string(1 << 20, '2')));
  ASSERT_TRUE(std::holds_alternative<DropFileError>(wide));
  EXPECT_EQ(std::get<DropFileError>(wide).line, 1);
}

TEST(DoorCommandLine, OptionsAndTheirErrors) {
  // Mixes the two ways to give a value, as the next argument and after an equals sign; both must
  // reach the same option.
  auto ok = parseDoorArguments({"--door", "--dropfile", "/bbs/DOOR32.SYS", "--dir=/srv/apps", "--idle", "2.5",
                                "--charset", "utf8"});
  ASSERT_TRUE(std::holds_alternative<DoorOptions>(ok)) << std::get<std::string>(ok);
  const DoorOptions& o = std::get<DoorOptions>(ok);
  EXPECT_EQ(o.dropFile, "/bbs/DOOR32.SYS");
  EXPECT_EQ(o.dir, "/srv/apps");
  EXPECT_DOUBLE_EQ(o.idleMinutes, 2.5);
  EXPECT_EQ(o.glyphs, GlyphEncoding::Utf8);

  // With --door alone each option keeps its default. A connectPort of 0 means that --connect was
  // not given, which is why the list of bad arguments below refuses 0 as a port.
  auto defaults = parseDoorArguments({"--door"});
  ASSERT_TRUE(std::holds_alternative<DoorOptions>(defaults));
  EXPECT_EQ(std::get<DoorOptions>(defaults).dir, ".");
  EXPECT_DOUBLE_EQ(std::get<DoorOptions>(defaults).idleMinutes, 10);
  EXPECT_EQ(std::get<DoorOptions>(defaults).glyphs, GlyphEncoding::Cp437);
  EXPECT_EQ(std::get<DoorOptions>(defaults).telnet, TelnetChoice::Auto);
  EXPECT_EQ(std::get<DoorOptions>(defaults).connectPort, 0);

  auto board = parseDoorArguments({"--door", "--telnet", "no", "--connect=2323", "--log", "/var/log/vorn.log",
                                   "--notify", "/usr/local/bin/tell-sysop"});
  ASSERT_TRUE(std::holds_alternative<DoorOptions>(board)) << std::get<std::string>(board);
  EXPECT_EQ(std::get<DoorOptions>(board).telnet, TelnetChoice::No);
  EXPECT_EQ(std::get<DoorOptions>(board).connectPort, 2323);
  EXPECT_EQ(std::get<DoorOptions>(board).logFile, "/var/log/vorn.log");
  EXPECT_EQ(std::get<DoorOptions>(board).notifyProgram, "/usr/local/bin/tell-sysop");
  // --door itself may be left out: parseDoorArguments does not insist on it.
  EXPECT_EQ(std::get<DoorOptions>(parseDoorArguments({"--telnet=yes"})).telnet, TelnetChoice::Yes);

  // The edges matter most here. 65536 is one past the highest port. "nan" parses as a
  // floating-point number but compares false with everything, so a plain test for zero or less
  // would let it through.
  const std::vector<std::vector<std::string>> bad = {
      {"--door", "--idle"},           {"--door", "--idle", "0"},       {"--door", "--idle", "ten"},
      {"--door", "--idle", "-3"},     {"--door", "--charset", "latin1"}, {"--door", "--dir", ""},
      {"--door", "--what"},           {"--door", "view"},              {"--door", "--idle", "nan"},
      {"--door", "--telnet", "maybe"}, {"--door", "--connect", "0"},   {"--door", "--connect", "65536"},
      {"--door", "--connect", "x80"},  {"--door", "--log", ""},        {"--door", "--notify="},
  };
  for (const auto& args : bad) {
    auto r = parseDoorArguments(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << args.back();
    EXPECT_EQ(std::get<std::string>(r).rfind("vornapp: ", 0), 0u);
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Files with their lines exactly as each board's writer prints them: WWIV's
// CHAIN.TXT ("%10.2f" gold on line 7, "%8ld.00" seconds on line 16), its
// DOOR32.SYS (seconds on line 9), DOOR.SYS and DORINFO1.DEF ("%u BAUD,N,8,1"),
// and blanks where a board pads a number.
TEST(DoorDropFile, NumbersAsTheBoardsWriteThem) {
  const std::vector<std::string> chain = {"1", "SYSOP", "Joe Average", "", "32", "M", "      0.00", "01/02/27", "80",
                                          "25", "255", "1", "0", "1", "1", "    3540.00", "/wwiv/gfiles/",
                                          "/wwiv/data/", "/wwiv/logs/node1.log", "KB", "0", "WWIV BBS", "The Sysop",
                                          "43200", "12", "0", "0", "0", "0", "8N1", "38400", "1", "N", "N", "N", "0",
                                          "0"};
  const std::vector<std::string> door32 = {"0", "6", "38400", "WWIV 5.9.0.3650", "1", "Joe Average", "SYSOP", "255",
                                           "3540", "1", "1"};
  const std::vector<std::string> dorinfo = {"WWIV BBS", "The Sysop", "", "COM0", "0 BAUD,N,8,1", "0", "Joe", "Average",
                                            "Hamburg, HH", "1", "255", "59"};
  struct Case {
    DropFormat format;
    std::vector<std::string> lines;
    long long secondsLeft;
  };
  for (const Case& c : {Case{DropFormat::ChainTxt, chain, 3540}, Case{DropFormat::Door32, door32, 3540},
                        Case{DropFormat::DorInfo, dorinfo, 59 * 60}}) {
    auto r = parseDropFile(join(c.lines, "\n"), c.format, 1);
    ASSERT_TRUE(std::holds_alternative<DropFile>(r)) << std::get<DropFileError>(r).what;
    EXPECT_EQ(std::get<DropFile>(r).secondsLeft, c.secondsLeft);
  }

  // Each number: blanks around it and a fraction after a point are taken,
  // the fraction toward zero; anything else is refused and named.
  struct Number {
    const char* line16;
    long long seconds;  // -1: refused
  };
  // A point needs digits on both sides, so "15154." and ".5" are refused. Nine digits after the
  // point pass, ten on either side do not. "0.5" becomes 0, which is a valid time and not a
  // refusal. No sign is allowed, not even a plus.
  for (const Number& n : {Number{"3540", 3540}, Number{"   15154.00", 15154}, Number{"\t15154 ", 15154},
                          Number{"15154.99", 15154}, Number{"0.5", 0}, Number{" 7.123456789 ", 7},
                          Number{"15154.", -1}, Number{".5", -1}, Number{"1.2.3", -1}, Number{"12abc", -1},
                          Number{"", -1}, Number{"1e3", -1}, Number{"+5", -1}, Number{"-5", -1}, Number{"0x10", -1},
                          Number{"1,5", -1}, Number{"1 5", -1}, Number{"1234567890", -1},
                          Number{"1.1234567890", -1}}) {
    std::vector<std::string> lines = chain;
    lines[15] = n.line16;
    auto r = parseDropFile(join(lines, "\r\n"), DropFormat::ChainTxt);
    if (n.seconds < 0) {
      ASSERT_TRUE(std::holds_alternative<DropFileError>(r)) << n.line16;
      EXPECT_EQ(std::get<DropFileError>(r).line, 16) << n.line16;
    } else {
      ASSERT_TRUE(std::holds_alternative<DropFile>(r)) << n.line16;
      EXPECT_EQ(std::get<DropFile>(r).secondsLeft, n.seconds) << n.line16;
    }
  }
  // The comm handle as written, a fraction and blanks included.
  std::vector<std::string> lines = kGood;
  // Unlike the seconds above, the handle may carry a minus sign: "-999" is taken as it is, and "
  // 9.00 " gives 9.
  for (const auto& [line2, handle] : std::vector<std::pair<std::string, int>>{{" 9.00 ", 9}, {"-999", -999}}) {
    lines[1] = line2;
    auto h = commHandle(std::get<DropFile>(parseDropFile(join(lines, "\r\n"))));
    ASSERT_TRUE(std::holds_alternative<int>(h)) << line2;
    EXPECT_EQ(std::get<int>(h), handle) << line2;
  }
}

// A refusal names the line and what is wrong; the sysop's line quotes at
// most a short excerpt, escaped, and the caller's line nothing of the file.
TEST(DoorDropFile, RefusalsNameTheLineAndQuoteNoMoreThanAnExcerpt) {
  std::vector<std::string> lines = kGood;
  lines[0] = "root:$y$j9T$abcdefghijklmnopqrstuvwxyz:20228:0:99999:7:::";
  auto r = parseDropFile(join(lines, "\n"));
  ASSERT_TRUE(std::holds_alternative<DropFileError>(r));
  const DropFileError& e = std::get<DropFileError>(r);
  const ReportName shown = [](std::string_view s) { return visibleName(s, false); };
  // The excerpt is the line's first 12 bytes, here up to the third dollar sign, followed by three
  // dots; the rest of the line must not appear.
  EXPECT_EQ(e.message("/bbs/node1/DOOR32.SYS", shown),
            "vornapp: drop file /bbs/node1/DOOR32.SYS, line 1: the comm type is not a number: \"root:$y$j9T$...\"");
  // The caller's version leaves out the path as well as the excerpt and keeps just the line number
  // and the reason.
  EXPECT_EQ(e.callerMessage(), "the drop file, line 1: the comm type is not a number");
  // The "2" is added separately because a hex escape takes in all the hex digits that follow:
  // "\x072" would be the single letter r.
  lines[0] = std::string("\x1b]0;x\x07") + "2";
  const DropFileError escaped = std::get<DropFileError>(parseDropFile(join(lines, "\n")));
  // The line is 7 bytes long, less than the excerpt's limit, so it is quoted whole and without
  // dots. The 2 after \x07 is the digit that was added.
  EXPECT_EQ(escaped.message("D", shown), "vornapp: drop file D, line 1: the comm type is not a number: \"\\x1b]0;x\\x072\"");
}

// Without --charset the caller's terminal is asked where no board converts
// CP437: without a drop file, and on WWIV (DOOR32.SYS line 4, CHAIN.TXT);
// a --charset given always wins.
TEST(DoorCommandLine, TheCharsetIsAskedWhereNoBoardConverts) {
  // If the lines were refused, std::get would throw and the test would fail here, before a case
  // could run on the wrong file.
  auto drop = [](const std::vector<std::string>& lines, DropFormat f) {
    return std::get<DropFile>(parseDropFile(join(lines, "\r\n"), f, 1));
  };
  std::vector<std::string> wwiv = kGood, synchronet = kGood;
  wwiv[3] = "WWIV 5.9.0.3650";
  synchronet[3] = "Synchronet BBS for Linux  Version 3.22a";
  const DropFile chain = drop(linesWith(31, {{2, "ZEB"}, {14, "1"}, {16, "   15154.00"}}), DropFormat::ChainTxt);
  const DropFile doorSys = drop(linesWith(52, {{4, "4"}, {19, "30"}, {20, "GR"}}), DropFormat::DoorSys);
  struct Case {
    std::vector<std::string> args;
    std::optional<DropFile> file;
    bool asks;
  };
  // The first six rows leave the choice to the board. The last three set --charset against it:
  // cp437 silences the question on WWIV, utf8 does so without a drop file, and auto asks even on
  // Synchronet.
  const std::vector<Case> cases = {
      {{}, std::nullopt, true},
      {{}, drop(wwiv, DropFormat::Door32), true},
      {{}, chain, true},
      {{}, drop(kGood, DropFormat::Door32), false},
      {{}, drop(synchronet, DropFormat::Door32), false},
      {{}, doorSys, false},
      {{"--charset", "cp437"}, drop(wwiv, DropFormat::Door32), false},
      {{"--charset", "utf8"}, std::nullopt, false},
      {{"--charset", "auto"}, drop(synchronet, DropFormat::Door32), true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--door"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const DoorOptions o = std::get<DoorOptions>(parseDoorArguments(args));
    // A null pointer tells asksForCharset that there is no drop file. Otherwise the pointer refers
    // into the case itself, which outlives the call.
    EXPECT_EQ(asksForCharset(o, c.file ? &*c.file : nullptr), c.asks)
        << (c.file ? c.file->board : "no drop file") << (c.args.empty() ? "" : " " + c.args[1]);
  }
}

}  // namespace
}  // namespace vorn
