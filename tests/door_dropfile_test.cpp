// DOOR32.SYS, the caller's folder name and the door's command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "door_main.h"
#include "door/dropfile.h"

namespace vorn {
namespace {

std::string join(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

const std::vector<std::string> kGood = {"2", "5", "57600", "Mystic BBS 1.12", "17", "Joe Average", "Zeb Quarrow",
                                        "100", "45", "1", "3"};

TEST(DoorDropFile, ReadsTheElevenLinesWithEitherLineEnd) {
  for (const std::string end : {"\r\n", "\n"}) {
    std::vector<std::string> lines = kGood;
    lines.push_back("extra line that is ignored");
    auto r = parseDropFile(join(lines, end));
    ASSERT_TRUE(std::holds_alternative<DropFile>(r)) << std::get<DropFileError>(r).what;
    const DropFile& d = std::get<DropFile>(r);
    EXPECT_EQ(d.comm, CommType::Telnet);
    EXPECT_EQ(d.handle, 5);
    EXPECT_EQ(d.realName, "Joe Average");
    EXPECT_EQ(d.alias, "Zeb Quarrow");
    EXPECT_EQ(d.minutesLeft, 45);
    EXPECT_TRUE(d.ansi);
    EXPECT_EQ(d.node, 3);
  }
  // The last line without its line end; emulation 0 is ASCII, 2 (AVATAR) is ANSI and above.
  std::vector<std::string> lines = kGood;
  lines[9] = "0";
  std::string text = join(lines, "\r\n");
  text.resize(text.size() - 2);
  auto r = parseDropFile(text);
  ASSERT_TRUE(std::holds_alternative<DropFile>(r));
  EXPECT_FALSE(std::get<DropFile>(r).ansi);
  lines[9] = "2";
  EXPECT_TRUE(std::get<DropFile>(parseDropFile(join(lines, "\n"))).ansi);
}

TEST(DoorDropFile, EveryMalformedKindNamesItsLine) {
  struct Case {
    int line;
    std::string value;  // replaces that line ("" with cut: the file ends before it)
    int errorLine;
    const char* says;
  };
  const Case cases[] = {
      {1, "two", 1, "comm type is not a number"},   {1, "7", 1, "unknown comm type 7"},
      {1, "", 1, "comm type is not a number"},      {2, "fd5", 2, "comm handle is not a number"},
      {2, "-1", 2, "comm handle is not a number"},  {9, "lots", 9, "minutes left is not a number"},
      {10, "ANSI", 10, "emulation is not a number"}, {11, "", 11, "node number is not a number"},
      {9, "99999999999", 9, "minutes left is not a number"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = kGood;
    lines[static_cast<std::size_t>(c.line - 1)] = c.value;
    auto r = parseDropFile(join(lines, "\r\n"));
    ASSERT_TRUE(std::holds_alternative<DropFileError>(r)) << "line " << c.line << " = " << c.value;
    const DropFileError& e = std::get<DropFileError>(r);
    EXPECT_EQ(e.line, c.errorLine);
    EXPECT_NE(e.what.find(c.says), std::string::npos) << e.what;
    const std::string m = e.message("/bbs/node3/DOOR32.SYS");
    EXPECT_EQ(m.find('\n'), std::string::npos);
    EXPECT_NE(m.find("/bbs/node3/DOOR32.SYS, line " + std::to_string(c.errorLine) + ": "), std::string::npos) << m;
  }
  for (std::size_t n : {0u, 1u, 10u}) {
    const std::vector<std::string> lines(kGood.begin(), kGood.begin() + static_cast<long>(n));
    auto r = parseDropFile(join(lines, "\r\n"));
    ASSERT_TRUE(std::holds_alternative<DropFileError>(r)) << n << " lines";
    EXPECT_EQ(std::get<DropFileError>(r).line, static_cast<int>(n) + 1);
    const std::string has = "has " + std::to_string(n) + (n == 1 ? " line," : " lines,");
    EXPECT_NE(std::get<DropFileError>(r).what.find(has), std::string::npos) << std::get<DropFileError>(r).what;
  }
}

TEST(DoorDropFile, AFileThatCannotBeReadSaysWhy) {
  auto missing = readDropFile("/nonexistent/DOOR32.SYS");
  ASSERT_TRUE(std::holds_alternative<DropFileError>(missing));
  EXPECT_EQ(std::get<DropFileError>(missing).line, 0);
  EXPECT_NE(std::get<DropFileError>(missing).message("/nonexistent/DOOR32.SYS").find("/nonexistent/DOOR32.SYS: cannot be opened"),
            std::string::npos);
  auto directory = readDropFile("/tmp");
  ASSERT_TRUE(std::holds_alternative<DropFileError>(directory));
  EXPECT_NE(std::get<DropFileError>(directory).what.find("cannot be read"), std::string::npos);
}

TEST(DoorDropFile, FolderNamesKeepOnlyLettersDigitsDashAndUnderscore) {
  const std::pair<const char*, const char*> cases[] = {
      {"Zeb Quarrow", "Zeb_Quarrow"}, {"../../etc", "______etc"}, {"..", "__"},      {".hidden", "_hidden"},
      {"a/b", "a_b"},                 {"", "_"},                  {"x\ty\n", "x_y_"}, {"Jörg", "J__rg"},
      {"dark-angel_93", "dark-angel_93"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(folderNameFor(in), out) << in;
}

TEST(DoorCommandLine, OptionsAndTheirErrors) {
  auto ok = parseDoorArguments({"--door", "--dropfile", "/bbs/DOOR32.SYS", "--dir=/srv/apps", "--idle", "2.5",
                                "--charset", "utf8"});
  ASSERT_TRUE(std::holds_alternative<DoorOptions>(ok)) << std::get<std::string>(ok);
  const DoorOptions& o = std::get<DoorOptions>(ok);
  EXPECT_EQ(o.dropFile, "/bbs/DOOR32.SYS");
  EXPECT_EQ(o.dir, "/srv/apps");
  EXPECT_DOUBLE_EQ(o.idleMinutes, 2.5);
  EXPECT_EQ(o.glyphs, GlyphEncoding::Utf8);

  auto defaults = parseDoorArguments({"--door"});
  ASSERT_TRUE(std::holds_alternative<DoorOptions>(defaults));
  EXPECT_EQ(std::get<DoorOptions>(defaults).dir, ".");
  EXPECT_DOUBLE_EQ(std::get<DoorOptions>(defaults).idleMinutes, 10);
  EXPECT_EQ(std::get<DoorOptions>(defaults).glyphs, GlyphEncoding::Cp437);

  const std::vector<std::vector<std::string>> bad = {
      {"--door", "--idle"},           {"--door", "--idle", "0"},       {"--door", "--idle", "ten"},
      {"--door", "--idle", "-3"},     {"--door", "--charset", "latin1"}, {"--door", "--dir", ""},
      {"--door", "--what"},           {"--door", "view"},              {"--door", "--idle", "nan"},
  };
  for (const auto& args : bad) {
    auto r = parseDoorArguments(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << args.back();
    EXPECT_EQ(std::get<std::string>(r).rfind("vornapp: ", 0), 0u);
  }
}

}  // namespace
}  // namespace vorn
