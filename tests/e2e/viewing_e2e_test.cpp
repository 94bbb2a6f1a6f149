// The viewing mode on a real terminal with an image of every byte value.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "apply/app_file.h"
#include "e2e/e2e_session.h"
#include "support/temp_folder.h"

namespace vorn::e2e {
namespace {

// Answers the start-up question and waits for the viewing password box.
void answerToThePasswordBox(E2eSession& s) {
  ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
  s.send("y");
  s.send(keys::kEnter);
  ASSERT_TRUE(s.waitForText("Viewing mode password please")) << s.dump();
}

// The first control character in what the program wrote, outside escape
// sequences: C0 bytes other than CR and LF, DEL, and C1 code points in
// UTF-8. Empty when there is none.
std::string firstControl(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      if (i + 1 >= out.size()) return "a lone ESC at the end";
      const auto kind = static_cast<unsigned char>(out[i + 1]);
      if (kind == '[') {  // CSI: parameters and intermediates, then a final byte
        std::size_t j = i + 2;
        while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x20 &&
               static_cast<unsigned char>(out[j]) <= 0x3f)
          ++j;
        while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x20 &&
               static_cast<unsigned char>(out[j]) <= 0x2f)
          ++j;
        if (j >= out.size() || static_cast<unsigned char>(out[j]) < 0x40 ||
            static_cast<unsigned char>(out[j]) > 0x7e)
          return "a broken CSI sequence at byte " + std::to_string(i);
        i = j;
      } else if (kind == ']') {  // OSC, ended by BEL or ST
        std::size_t j = i + 2;
        while (j < out.size() && out[j] != '\a' && !(out[j] == '\x1b' && j + 1 < out.size() && out[j + 1] == '\\'))
          ++j;
        i = out[j] == '\a' ? j : j + 1;
      } else {
        i += 1;  // a two-byte sequence such as ESC 7 or ESC =
      }
      continue;
    }
    if ((b < 0x20 && b != '\r' && b != '\n') || b == 0x7f)
      return "byte " + std::to_string(b) + " at " + std::to_string(i);
    if (b == 0xc2 && i + 1 < out.size()) {
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return "C1 code point U+00" + std::to_string(next) + " at " + std::to_string(i);
    }
  }
  return {};
}

TEST(ViewingE2e, EveryByteValueWithBit7AttributesShowsWithoutControlCharacters) {
  const TempFolder scratch("e2e-view");
  const std::string dir = scratch.path;
  ScreenImage image;
  for (int i = 0; i < kCellCount; ++i)
    image.setCellAt(i, Cell{static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(0x80 | ((i * 5 + i / 256) & 0x7F))});
  {
    std::ofstream out(dir + "/ALL.VAF", std::ios::binary);
    out << applicationFileHeader;
    out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  }

  {
    E2eSession s({"VIEW", "ALL.VAF"}, dir);
    ASSERT_NO_FATAL_FAILURE(answerToThePasswordBox(s));
    s.send("GateKeep");
    ASSERT_TRUE(s.waitUntil([&] { return s.rowText(11).find("\u25a0\u25a0\u25a0\u25a0\u25a0\u25a0\u25a0\u25a0") != std::string::npos; }))
        << s.dump();
    s.pump();
    const std::size_t before = s.output().size();  // from here on: the image
    s.send(keys::kEnter);
    std::string why;
    ASSERT_TRUE(s.waitUntil([&] { return s.matches(image); })) << (s.matches(image, 1, 25, false, &why), why);
    s.pump();
    const std::string shown = s.output().substr(before);
    EXPECT_GT(shown.size(), 4000u) << "the whole page was drawn in this stretch";
    EXPECT_EQ(firstControl(shown), "") << "in what drew the image";
    // The scan itself sees raw control bytes and C1 code points.
    EXPECT_NE(firstControl("\x1b[1;1HA\x01"), "");
    EXPECT_NE(firstControl("A\xc2\x85"), "");
    EXPECT_EQ(firstControl("\x1b[38;5;12mA\xe2\x96\xa0\x1b]0;t\a"), "");
    EXPECT_EQ(shown.find('\a'), std::string::npos) << "no bell with the right password";
    s.send(" ");
    EXPECT_EQ(s.exitCode(), 0);
  }
}

TEST(ViewingE2e, WithoutAFileNameTheApplicationComesFromStandardInput) {
  const TempFolder scratch("e2e-view");
  const std::string dir = scratch.path;
  ScreenImage image;
  for (int i = 0; i < kCellCount; ++i) image.setCellAt(i, Cell{static_cast<std::uint8_t>('A' + i % 26), static_cast<std::uint8_t>(1 + i % 15)});
  {
    std::ofstream out(dir + "/IN.VAF", std::ios::binary);
    out << applicationFileHeader;
    out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  }
  {
    SessionOptions o;
    o.workdir = dir;
    o.stdinFile = dir + "/IN.VAF";
    E2eSession s({"view"}, o);
    ASSERT_NO_FATAL_FAILURE(answerToThePasswordBox(s));
    s.send("gatekeep");
    s.send(keys::kEnter);
    std::string why;
    ASSERT_TRUE(s.waitUntil([&] { return s.matches(image); })) << (s.matches(image, 1, 25, false, &why), why);
    s.send("x");
    EXPECT_EQ(s.exitCode(), 0);
  }
}

TEST(ViewingE2e, MissingFileEndsWithItsErrnoAndTheReportAfterTheTerminalIsBack) {
  const TempFolder scratch("e2e-view");
  const std::string dir = scratch.path;
  {
    E2eSession s({"view", "NOPE.VAF"}, dir);
    ASSERT_NO_FATAL_FAILURE(answerToThePasswordBox(s));
    s.send("gatekeep");
    s.send(keys::kEnter);
    EXPECT_EQ(s.exitCode(), 2);
    ASSERT_TRUE(s.waitForText("NOPE.VAF")) << s.dump();
    EXPECT_FALSE(s.altScreen()) << "the report goes to the normal screen";
    EXPECT_NE(s.screenText().find("error 2"), std::string::npos) << s.dump();
    EXPECT_NE(s.screenText().find("No such file or directory"), std::string::npos) << s.dump();
  }
}

ScreenImage blankInCyan() {
  ScreenImage b;
  b.fill(Cell{' ', 3});
  return b;
}

using ViewDir = TempFolder;

TEST(ViewingE2e, FromTheKeyboardThePasswordBoxIsGoneBeforeTheWaitForTheFile) {
  ViewDir dir;
  E2eSession s({"view"}, dir.path);  // the standard input is the terminal
  ASSERT_NO_FATAL_FAILURE(answerToThePasswordBox(s));
  s.send("gatekeep");
  s.send(keys::kEnter);
  std::string why;
  ASSERT_TRUE(s.waitUntil([&] { return s.matches(blankInCyan()); }))
      << (s.matches(blankInCyan(), 1, 25, false, &why), why) << s.dump();
  EXPECT_TRUE(s.running()) << "waiting for the application on the keyboard";
  // The first line typed is read, far short of an application: a key
  // alone does not end the read, Enter does.
  s.send("x");
  EXPECT_FALSE(s.waitForExit(std::chrono::milliseconds(500))) << "the read waits for the line's end";
  s.send("yz");
  s.send(keys::kEnter);
  EXPECT_EQ(s.exitCode(), 100);
  ASSERT_TRUE(s.waitForText("vornapp: error 100 reading standard input")) << s.dump();
}

// A wait for the file that nothing will ever end but a Ctrl-Break.
TEST(ViewingE2e, CtrlCEndsEveryWaitForTheFile) {
  struct Case {
    const char* what;
    bool named;   // vornapp view F, or F as the standard input
    bool writer;  // a writer that writes nothing holds the FIFO open
  };
  for (const Case& k : {Case{"open of a FIFO with no writer", true, false},
                        Case{"read of a FIFO with a silent writer", true, true},
                        Case{"read of standard input from a silent pipe", false, true}}) {
    SCOPED_TRACE(k.what);
    ViewDir dir;
    const std::string fifo = dir.path + "/F";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = k.writer ? ::open(fifo.c_str(), O_RDWR) : -1;
    SessionOptions o;
    o.workdir = dir.path;
    if (!k.named) o.stdinFile = fifo;
    {
      E2eSession s(k.named ? std::vector<std::string>{"view", "F"} : std::vector<std::string>{"view"}, o);
      ASSERT_NO_FATAL_FAILURE(answerToThePasswordBox(s));
      s.send("gatekeep");
      s.send(keys::kEnter);
      ASSERT_TRUE(s.waitUntil([&] { return s.matches(blankInCyan()); })) << s.dump();
      EXPECT_TRUE(s.running());
      s.send(keys::kCtrlC);
      EXPECT_EQ(s.exitCode(), 255);
    }
    if (writer >= 0) ::close(writer);
  }
}

TEST(ViewingE2e, ReportShowsAFileNamesControlBytesEscaped) {
  ViewDir dir;
  const std::string name = "\x1b]2;PWNED\a\x0e.VAF";
  { std::ofstream(dir.path + "/" + name, std::ios::binary) << "short"; }
  E2eSession s({"view", name}, dir.path);
  ASSERT_NO_FATAL_FAILURE(answerToThePasswordBox(s));
  s.send("gatekeep");
  s.send(keys::kEnter);
  EXPECT_EQ(s.exitCode(), 100);
  ASSERT_TRUE(s.waitForText("vornapp: error 100 reading \\x1b]2;PWNED\\x07\\x0e.VAF: it ends after 5 of 4062"))
      << s.dump();
  EXPECT_EQ(s.output().find("]2;PWNED\a"), std::string::npos) << "no title was set";
  EXPECT_EQ(s.output().find('\x0e'), std::string::npos);
}

}  // namespace
}  // namespace vorn::e2e
