// A call's end as the caller sees it: the warning before the idle limit (a
// bell and a line on the menu row, the row given back cell for cell), and
// Ctrl-C.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "e2e/door_fixture.h"
#include "e2e/door_model.h"
#include "e2e/door_session.h"
#include "e2e/door_wire.h"

namespace vorn::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kIdleLine = "No key for a while: VORNAPP ends in 30 seconds !   [KICK A KEY]";

// The main menu with the warning over its menu row.
ScreenImage warned(ScreenImage page) {
  for (int x = 2; x <= 79; ++x) page.setCell(x, 2, Cell{' ', 14});
  for (std::size_t i = 0; i < kIdleLine.size(); ++i)
    page.setCell(3 + static_cast<int>(i), 2, Cell{static_cast<std::uint8_t>(kIdleLine[i]), 14});
  return page;
}

// A caller at the main menu with an idle limit of 33 seconds: the warning
// comes 3 seconds after the last key. When it came.
Clock::time_point toTheWarning(DoorSession& s, const ScreenImage& menu) {
  EXPECT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
  s.send("y\r");
  std::string why;
  EXPECT_TRUE(s.waitUntil([&] { return s.matches(menu, 1, 25, false, &why); })) << why;
  const auto atMenu = Clock::now();
  const std::size_t before = telnetData(s.wire()).size();
  const ScreenImage withLine = warned(menu);
  EXPECT_TRUE(s.waitUntil([&] { return s.matches(withLine, 1, 25, false, &why); }, 10s)) << why;
  const auto at = Clock::now();
  EXPECT_GE(at - atMenu, 2s) << "not before its time";
  EXPECT_NE(telnetData(s.wire()).find('\a', before), std::string::npos) << "a bell with it";
  return at;
}

TEST(DoorCallsE2e, AKeyDuringTheIdleWarningGivesTheRowBackAndTheCallGoesOn) {
  TempDir dir;
  DoorSession s(socketDoorIn(dir, {"--idle", "0.55"}));
  const ScreenImage menu = doorModelAfter("y\r").page;
  toTheWarning(s, menu);
  s.send("q");  // a letter does nothing on the menu bar
  const auto key = Clock::now();
  std::string why;
  EXPECT_TRUE(s.waitUntil([&] { return s.matches(menu, 1, 25, false, &why); }, 2s)) << why;
  // The idle time counts afresh from the key: the next warning comes as
  // long after it as the first came after the last key.
  const ScreenImage withLine = warned(menu);
  ASSERT_TRUE(s.waitUntil([&] { return s.matches(withLine, 1, 25, false, &why); }, 10s)) << why;
  EXPECT_GE(Clock::now() - key, 2500ms);
  s.send("\r");
  ASSERT_TRUE(s.waitForText("Apply as Artist")) << s.dump();
  s.send("\x03");
  EXPECT_EQ(s.exitCode(), 255);
  EXPECT_EQ(firstOutsideSubset(telnetData(s.wire())), "");
}

TEST(DoorCallsE2e, TheIdleWarningStandsFiveSecondsThenTheRowComesBack) {
  TempDir dir;
  DoorSession s(socketDoorIn(dir, {"--idle", "0.55"}));
  const ScreenImage menu = doorModelAfter("y\r").page;
  const auto shown = toTheWarning(s, menu);
  std::string why;
  ASSERT_TRUE(s.waitUntil([&] { return s.matches(menu, 1, 25, false, &why); }, 10s)) << why;
  const auto back = Clock::now();
  EXPECT_GE(back - shown, 4500ms);
  EXPECT_LE(back - shown, 6500ms);
  EXPECT_TRUE(s.running()) << "the limit has not come yet";
  s.hangUp();
  EXPECT_TRUE(s.waitForExit(5s));
}

TEST(DoorCallsE2e, CtrlCShowsOnceWhereTheCursorStood) {
  TempDir dir;
  DoorSession s(socketDoorIn(dir));
  ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
  s.send("y\r");
  ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
  s.send("\x03");
  EXPECT_EQ(s.exitCode(), 255);
  const std::string screen = s.screenText();
  const std::size_t first = screen.find("^C");
  ASSERT_NE(first, std::string::npos) << s.dump();
  EXPECT_EQ(screen.find("^C", first + 1), std::string::npos) << "once\n" << s.dump();
  // The page stays where it stood: the title frame's top row is still row 1.
  const ScreenImage menu = doorModelAfter("y\r").page;
  std::string why;
  EXPECT_TRUE(s.matches(menu, 1, 1, false, &why)) << why;
  EXPECT_EQ(firstOutsideSubset(telnetData(s.wire())), "");
}

// Who the client says it is decides its 7F from the first key: SyncTERM
// (CTerm) sends 7F for Delete, xterm and a client that does not answer for
// Backspace. "Joxe", Left, Left, 7F in the handle field.
TEST(DoorCallsE2e, ACtermClientsFirst7FDeletesUnderTheCursor) {
  struct Case {
    const char* client;
    std::string answer;
    const char* handle;
  };
  const Case cases[] = {
      {"SyncTERM", "\x1b[=67;84;101;114;109;1;332c", "Joe"},
      {"xterm", "\x1b[?62;22c", "Jxe"},
      {"no answer", "", "Jxe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client);
    TempDir dir;
    DoorSessionOptions o = socketDoorIn(dir);
    o.answersCursor = true;
    o.attributesAnswer = c.answer;
    DoorSession s(o);
    ASSERT_NO_FATAL_FAILURE(toTheArtistForm(s));
    s.send("Joxe\x1b[D\x1b[D\x7f\r");
    EXPECT_TRUE(s.waitUntil([&] { return s.screenText().find(std::string(c.handle) + " ") != std::string::npos; }))
        << s.dump();
    const std::string other = std::string(c.handle) == "Joe" ? "Jxe " : "Joe ";
    EXPECT_EQ(s.screenText().find(other), std::string::npos) << s.dump();
  }
}

// The peak memory of a running process (VmHWM), in kB; -1 unknown.
long peakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// 64 MB of keys written as fast as the door lets them in, for at most 3
// seconds; how many went in.
std::size_t flood(DoorSession& s) {
  const std::string chunk(64 * 1024, 'x');
  std::size_t written = 0;
  const auto end = Clock::now() + 3s;
  while (written < (64u << 20) && Clock::now() < end) {
    s.readRaw();  // the door's output is taken meanwhile: only the input is held back
    pollfd p{s.clientWriteFd(), POLLOUT, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    const ssize_t n = ::write(s.clientWriteFd(), chunk.data(), chunk.size());
    if (n > 0) written += static_cast<std::size_t>(n);
  }
  return written;
}

TEST(DoorCallsE2e, AFloodOfKeysKeepsTheDoorSmallAndItStillEnds) {
  for (const DoorLinkKind kind : {DoorLinkKind::Pipes, DoorLinkKind::Socket}) {
    for (const bool ctrlC : {false, true}) {
      SCOPED_TRACE(std::string(kind == DoorLinkKind::Pipes ? "pipes" : "socket") + (ctrlC ? ", Ctrl-C" : ", hang-up"));
      TempDir dir;
      DoorSessionOptions o = socketDoorIn(dir);
      o.link = kind;
      DoorSession s(o);
      ASSERT_TRUE(s.waitForText("Do you wear sportshoes")) << s.dump();
      s.send("y\r");
      ASSERT_TRUE(s.waitForText("Apply as...")) << s.dump();
      const long before = peakKb(s.pid());
      const std::size_t written = flood(s);
      const long peak = peakKb(s.pid());
      ASSERT_GT(peak, 0);
      EXPECT_LT(peak, 32 * 1024) << "kB at the peak, " << before << " before; " << written << " bytes written";
      EXPECT_LT(written, std::size_t{64} << 20) << "the caller is held back";
      if (ctrlC) {
        s.send("\x03");  // behind what the link still holds
        EXPECT_EQ(s.exitCode(60s), 255);
      } else {
        // The keys already in the system's buffers are taken first, as
        // keys typed before any hang-up are; then the door ends.
        s.hangUp();
        EXPECT_EQ(s.exitCode(30s), 0);
      }
    }
  }
}

}  // namespace
}  // namespace vorn::e2e
