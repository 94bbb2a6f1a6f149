#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include "apply/app_file.h"
#include "apply/apply.h"
#include "editor/line_editor.h"
#include "forwarding_layer.h"
#include "support/harness.h"
#include "support/temp_folder.h"

namespace vorn {
namespace {

using namespace vorn::testing;

// The headless platform with each tone change stamped by the pauses so far.
struct TimedTones : HeadlessPlatform {
  using HeadlessPlatform::HeadlessPlatform;
  // The second number equals the index of the next pause, so a tone can be matched with the pause
  // it sounds through.
  std::vector<std::pair<int, std::size_t>> toneAt;  // frequency (0 off), pauses before it
  void toneOn(int hz) override {
    HeadlessPlatform::toneOn(hz);
    toneAt.emplace_back(hz, pauses.size());
  }
  void toneOff() override {
    HeadlessPlatform::toneOff();
    toneAt.emplace_back(0, pauses.size());
  }
};

ScreenImage pattern() {
  ScreenImage img;
  // As 13 is odd, the values repeat only after 256 bytes, so an image shifted by fewer bytes than
  // that cannot match.
  for (std::size_t i = 0; i < img.bytes.size(); ++i) img.bytes[i] = static_cast<std::uint8_t>((i * 13 + 5) & 0xFF);
  return img;
}

struct Viewer {
  Viewer(std::string_view keys, const std::string& fileBytes, bool withName = true, FileLayer* layer = nullptr)
      : platform(keys), console(platform), files(makeSystemFileLayer()),
        ctx(console, layer ? *layer : *files, buildSettings()) {
    path = dir + "/APP.VAF";
    std::ofstream(path, std::ios::binary) << fileBytes;
    ctx.args = withName ? std::vector<std::string>{"view", path} : std::vector<std::string>{"view"};
    console.currentAttr = 14;
    console.setCursorShape(50, 50);
  }

  // The only return is in the catch: runViewingMode has to end by throwing ProgramEnd, also on
  // success, where the code is 0.
  ProgramEnd run() {
    try {
      runViewingMode(ctx);
    } catch (const ProgramEnd& end) {
      return end;
    }
  }

  TempFolder scratch{"view"};
  const std::string dir = scratch.path;
  TimedTones platform;
  Console console;
  std::unique_ptr<FileLayer> files;
  Context ctx;
  std::string path;
};

std::string appFile(const ScreenImage& img) {
  // The header comes first and the raw image bytes follow with nothing between them.
  return std::string(applicationFileHeader) + std::string(img.bytes.begin(), img.bytes.end());
}

ScreenImage blankInCyan() {
  // The page as the mode leaves it before the image is loaded and again after it has been shown.
  ScreenImage b;
  b.fill(Cell{' ', 3});
  return b;
}

TEST(ViewingMode, WrongPasswordRingsAndAsksAgainThenTheImageShowsUntilAKey) {
  Viewer v("wrong\r" "gatekeep\r" "k", appFile(pattern()));
  ProgramEnd end = v.run();
  EXPECT_EQ(end.code, 0);
  EXPECT_TRUE(end.report.empty());

  // The wrong entry: 800 Hz while the message is typed, then 600 Hz for 1000 ms.
  const auto& pauses = v.platform.pauses;
  ASSERT_EQ(v.platform.pauseCount(1000), 1);
  // Finds the index of the 1000 ms pause. The 600 Hz tone must start right before it (stamp wait)
  // and stop right after it (stamp wait + 1).
  std::size_t wait = 0;
  while (pauses[wait].ms != 1000) ++wait;
  ASSERT_EQ(v.platform.toneAt.size(), 3u);
  EXPECT_EQ(v.platform.toneAt[0].first, 800);
  EXPECT_EQ(v.platform.toneAt[1], (std::pair<int, std::size_t>{600, wait}));
  EXPECT_EQ(v.platform.toneAt[2], (std::pair<int, std::size_t>{0, wait + 1}));
  // The message has 17 characters and is typed with pauses, so at least 17 lie between the first
  // tone and the second.
  EXPECT_GE(wait - v.platform.toneAt[0].second, 17u) << "the message is typed under the first tone";

  const ScreenImage& during = pauses[wait].shown->page;
  EXPECT_EQ(rowText(during, 11, 32, 17), "--- NOT VALID ---");
  EXPECT_EQ(rowText(during, 9, 26, 28), "Viewing mode password please");
  EXPECT_EQ(during.ch(15, 7), 218);
  EXPECT_EQ(during.ch(65, 13), 217);
  EXPECT_EQ(during.attr(67, 10), 8) << "the shadow";
  EXPECT_TRUE(pauses[wait].shown->cursorHidden());

  const auto& reads = v.platform.shownAtReads;
  // 6 keys for the wrong entry and 9 for the right one make 15 reads; index 6 is the first read of
  // the second attempt.
  ASSERT_EQ(reads.size(), 15u) << "the key after the display is never read";
  for (const Display& d : reads) {
    EXPECT_EQ(d.shapeStart, 1);
    EXPECT_EQ(d.shapeEnd, 7);
    EXPECT_EQ(d.cursorY, 11);
    for (int x = 36; x <= 43; ++x) EXPECT_TRUE(d.page.ch(x, 11) == ' ' || d.page.ch(x, 11) == kMaskChar);
  }
  EXPECT_EQ(reads[0].cursorX, 36);
  EXPECT_EQ(reads[0].page.cell(1, 1), (Cell{' ', 3})) << "the page cleared in cyan";
  EXPECT_EQ(reads[6].page.ch(40, 9), reads[0].page.ch(40, 9)) << "the second attempt asks afresh";
  EXPECT_EQ(reads[6].page.ch(36, 11), ' ') << "the second attempt starts empty";
  // Column 32 held the first character of the error message, so a blank here shows that the
  // message is gone.
  EXPECT_EQ(reads[6].page.ch(32, 11), ' ');

  EXPECT_EQ(v.platform.keysLeft(), 1u) << "the key stays for the shell";
  ASSERT_TRUE(v.platform.lastPresented);
  EXPECT_EQ(v.platform.lastPresented->page, pattern()) << "the file's image, while the key is awaited";
  EXPECT_TRUE(v.platform.lastPresented->cursorHidden());
  EXPECT_TRUE(v.console.display().fullScreen);
  EXPECT_FALSE(v.ctx.windows.holds(3));

  // The page is cleared after the image was last presented, so the console is already blank while
  // lastPresented still holds the image.
  EXPECT_EQ(v.console.page(), blankInCyan());
  EXPECT_EQ(v.console.cursorX(), 1);
  EXPECT_EQ(v.console.cursorY(), 1);
  EXPECT_EQ(v.console.display().shapeStart, 6);
  EXPECT_EQ(v.console.display().shapeEnd, 7);
}

TEST(ViewingMode, PasswordIsComparedWholeAndEscIsIgnored) {
  struct Case {
    const char* password;
    std::string keys;
    int wrongAttempts;
  };
  // The typed text matches whatever its case, but a shorter, longer or empty entry counts as
  // wrong, and Esc neither ends nor clears the entry.
  for (const Case& k : std::vector<Case>{{"GATEKEEP", "\x1bgate\x1bkeep\r", 0},
                                         {"GATEKEEP", "gatekee\r" "GATEKEEP\r", 1},
                                         {"AB12", "ab1\r" "ab123\r" "\r" "Ab12\r", 3},
                                         {"", "x\r" "\r", 1}}) {
    SCOPED_TRACE(k.keys);
    // The added key ends the wait after the image; it is not part of the entry.
    Viewer v(k.keys + "k", appFile(pattern()));
    v.ctx.settings.viewingPassword = k.password;
    EXPECT_EQ(v.run().code, 0);
    EXPECT_EQ(v.platform.pauseCount(1000), k.wrongAttempts);
    // A wrong attempt makes three tone changes: 800 Hz, 600 Hz and off.
    EXPECT_EQ(v.platform.tones.size(), static_cast<std::size_t>(3 * k.wrongAttempts));
    EXPECT_EQ(v.platform.lastPresented->page, pattern());
  }
}

TEST(ViewingMode, FilesOfEveryShape) {
  const ScreenImage img = pattern();
  const std::string body(img.bytes.begin(), img.bytes.end());
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    std::size_t shownBytes;  // image bytes that reach the page
  };
  // The 62 header bytes are skipped, not compared, and bytes after the 4000 of the image are
  // ignored. A file that ends early gives code 100, but what was read stays on the page: 2345
  // bytes are 1172 whole cells and one byte of the next.
  const std::vector<Case> cases = {
      {"exact", appFile(img), 0, 4000},
      {"longer", appFile(img) + std::string(500, 'z'), 0, 4000},
      {"foreign header", std::string(62, '\0') + body, 0, 4000},
      {"short", std::string(applicationFileHeader) + body.substr(0, 2345), 100, 2345},
      {"header only", std::string(applicationFileHeader), 100, 0},
      {"empty", "", 100, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Viewer v("gatekeep\rk", k.bytes);
    ProgramEnd end = v.run();
    EXPECT_EQ(end.code, k.code);
    ScreenImage want = blankInCyan();
    std::copy_n(img.bytes.begin(), k.shownBytes, want.bytes.begin());
    // After a success the page has been cleared again, so the image is taken from the screen. A
    // failure ends before that, so the page itself shows how far the reading got.
    const ScreenImage& shown = k.code == 0 ? v.platform.lastPresented->page : v.console.page();
    EXPECT_EQ(shown, want);
    if (k.code != 0) {
      EXPECT_NE(end.report.find(v.path), std::string::npos) << end.report;
      // The key is still queued because a failed read ends the program without waiting for one.
      EXPECT_EQ(v.platform.keysLeft(), 1u);
    }
  }
}

TEST(ViewingMode, MissingFileOrDirectoryEndsWithTheSystemsNumber) {
  Viewer missing("gatekeep\r", "");
  missing.ctx.args[1] = missing.dir + "/NOPE.VAF";
  ProgramEnd end = missing.run();
  // The exit code is the system's error number: 2 is ENOENT, and the directory below gives EISDIR.
  EXPECT_EQ(end.code, 2);
  EXPECT_NE(end.report.find("NOPE.VAF"), std::string::npos) << end.report;
  EXPECT_EQ(missing.console.page(), blankInCyan());

  Viewer directory("gatekeep\r", "");
  directory.ctx.args[1] = directory.dir;
  EXPECT_EQ(directory.run().code, EISDIR);
}

TEST(ViewingMode, WithoutAFileNameTheStandardInputIsRead) {
  for (bool emptyInput : {false, true}) {
    SCOPED_TRACE(emptyInput ? "empty input" : "an application file");
    Viewer v("gatekeep\rk", emptyInput ? std::string() : appFile(pattern()), false);
    // Descriptor 0 is pointed at the file only for the run and restored right after it, so later
    // tests find the usual input. The duplicate stays open when fd is closed.
    int saved = ::dup(0);
    int fd = ::open(v.path.c_str(), O_RDONLY);
    ::dup2(fd, 0);
    ::close(fd);
    ProgramEnd end = v.run();
    ::dup2(saved, 0);
    ::close(saved);
    EXPECT_EQ(end.code, emptyInput ? 100 : 0);
    if (!emptyInput) {
      EXPECT_EQ(v.platform.lastPresented->page, pattern());
    }
  }
}

// Notes what the display showed when the file was asked for.
struct WatchedOpen : ForwardingLayer {
  HeadlessPlatform* platform = nullptr;
  std::optional<Display> shownAtOpen;
  int openRead(const std::string& p, bool follow) override {
    shownAtOpen = platform->lastPresented;
    return real->openRead(p, follow);
  }
};

TEST(ViewingMode, PasswordBoxIsClosedOnTheScreenBeforeTheFileIsAskedFor) {
  WatchedOpen files;
  Viewer v("gatekeep\r" "k", appFile(pattern()), true, &files);
  // Can only be set now, as the platform lives inside the Viewer that was built with this layer;
  // it must be in place before run() opens the file.
  files.platform = &v.platform;
  EXPECT_EQ(v.run().code, 0);
  ASSERT_TRUE(files.shownAtOpen.has_value());
  EXPECT_EQ(files.shownAtOpen->page, blankInCyan()) << "the window is gone from the screen";
  EXPECT_TRUE(files.shownAtOpen->cursorHidden());
}

// An open that waits (a FIFO, a silent pipe, the keyboard) and is given up
// for a Ctrl-Break.
struct BrokenWait : ForwardingLayer {
  HeadlessPlatform* platform = nullptr;
  int openRead(const std::string&, bool) override {
    platform->pushBreakAt(0);
    return -EINTR;
  }
};

TEST(ViewingMode, CtrlBreakDuringTheWaitForTheFileEndsWith255) {
  BrokenWait files;
  Viewer v("gatekeep\r", appFile(pattern()), true, &files);
  files.platform = &v.platform;
  const ProgramEnd end = v.run();
  EXPECT_EQ(end.code, 255);
  EXPECT_EQ(end.report, "");
  // The cursor has moved on to the next line, so the ^C is looked for one row above it.
  EXPECT_NE(rowText(v.console.page(), v.console.cursorY() - 1).find("^C"), std::string::npos)
      << "as a Ctrl-Break ends a key wait";
}

// Written by the signal handler while the test reads it, which is why it is a volatile
// sig_atomic_t.
volatile std::sig_atomic_t gAlarms = 0;
void onAlarm(int) { gAlarms = gAlarms + 1; }

// Signals every few milliseconds, without SA_RESTART, while it lives.
struct AlarmRain {
  AlarmRain() {
    // Starts from zero for each rain, so counts left by an earlier one do not end the next wait
    // early.
    gAlarms = 0;
    struct sigaction sa {};
    sa.sa_handler = onAlarm;
    sigemptyset(&sa.sa_mask);
    // The handler goes in before the timer starts, because an unhandled SIGALRM kills the process.
    // The destructor stops the timer first for the same reason.
    sigaction(SIGALRM, &sa, &old);
    itimerval t{{0, 5000}, {0, 5000}};
    setitimer(ITIMER_REAL, &t, nullptr);
  }
  ~AlarmRain() {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
  }
  struct sigaction old {};
};

TEST(ViewingMode, FileWaitsGoOnThroughSignalsUntilABreakIsPending) {
  const TempFolder scratch("fifo");
  const std::string dir = scratch.path;
  const std::string fifo = dir + "/F";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto files = makeSystemFileLayer([] { return gAlarms >= 3; });
  {
    AlarmRain rain;
    const int fd = files->openRead(fifo);  // no writer yet: the wait is in the read
    ASSERT_GE(fd, 0);
    char buf[62];
    EXPECT_EQ(files->read(fd, buf, sizeof buf), -EINTR);
    EXPECT_GE(gAlarms, 3) << "taken up again after the signals before";
    files->close(fd);
  }
  // A break noted before the wait begins needs no further signal.
  auto stopped = makeSystemFileLayer([] { return true; });
  EXPECT_EQ(stopped->openRead(fifo), -EINTR);
  int p[2];
  ASSERT_EQ(::pipe(p), 0);  // a writer that writes nothing
  {
    AlarmRain rain;
    char buf[62];
    EXPECT_EQ(files->read(p[0], buf, sizeof buf), -EINTR);
    EXPECT_GE(gAlarms, 3);
  }
  ASSERT_EQ(::write(p[1], "abc", 3), 3);
  ::close(p[1]);
  auto patient = makeSystemFileLayer();
  char buf[62];
  EXPECT_EQ(patient->read(p[0], buf, sizeof buf), 3) << "a pipe that ends";
  ::close(p[0]);
}

}  // namespace
}  // namespace vorn
