// The sysop's review: the search below a folder, the list's rows, and the
// list run headless: keys, the password, the application, scrolling.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <functional>
#include <sstream>

#include "apply/apply.h"
#include "export/commands.h"
#include "forwarding_layer.h"
#include "export_fixture.h"
#include "review/review.h"
#include "review_fixture.h"

namespace vorn {
namespace {

using namespace vorn::testing;

// A headless review of dir with the keys given.
struct Reviewer {
  Reviewer(std::string_view keys, const std::string& dir) : h(keys), files(makeSystemFileLayer()),
                                                            ctx(h.console, *files, buildSettings()), dir(dir) {}
  ProgramEnd run(const SearchLimits& limits = {}) {
    try {
      return runReview(ctx, dir, limits);
    } catch (const KeysExhausted&) {
      return ProgramEnd{-1, "the keys ran out"};
    }
  }
  // The page at the n-th key read (0 first).
  const ScreenImage& atRead(std::size_t n) const { return h.platform.shownAtReads.at(n).page; }

  Harness h;
  std::unique_ptr<FileLayer> files;
  Context ctx;
  std::string dir;
};

std::string listRow(const ScreenImage& page, int i) { return rowText(page, kReviewFirstRow + i, 5, 70); }

// The row of the list that the bar is on (-1 for none).
int barRow(const ScreenImage& page) {
  for (int i = 0; i < kReviewRows; ++i)
    if (page.attr(10, kReviewFirstRow + i) == 47) return i;
  return -1;
}

TEST(Review, SearchGoesToAnyDepthWithoutFollowingLinks) {
  ScratchDir root;
  const std::string good = std::string(applicationFileHeader) + std::string(4000, ' ');
  ::mkdir((root / "a").c_str(), 0755);
  ::mkdir((root / "a/b").c_str(), 0755);
  ::mkdir((root / "a/b/c").c_str(), 0755);
  ::mkdir((root / ".hidden").c_str(), 0755);
  writeBytes(root / "TOP.VAF", good);
  writeBytes(root / "a/b/c/DEEP.vaf", good);
  writeBytes(root / "a/b/notes.txt", good);
  writeBytes(root / ".hidden/SECRET.VAF", good);
  writeBytes(root / "a/.SKIP.VAF", good);
  ScratchDir elsewhere;
  writeBytes(elsewhere / "OUTSIDE.VAF", good);
  ASSERT_EQ(::symlink(elsewhere.path.c_str(), (root / "a/linked").c_str()), 0);
  ASSERT_EQ(::symlink((elsewhere / "OUTSIDE.VAF").c_str(), (root / "a/LINK.VAF").c_str()), 0);
  ::mkfifo((root / "a/PIPE.VAF").c_str(), 0600);

  const FileSearch all = findApplicationFiles(root.path);
  EXPECT_EQ(all.error, 0);
  EXPECT_TRUE(all.complete);
  std::vector<std::string> paths;
  for (const FoundFile& f : all.files) paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"TOP.VAF", "a/LINK.VAF", "a/PIPE.VAF", "a/b/c/DEEP.vaf"}));
  ASSERT_EQ(all.files.size(), 4u);
  EXPECT_TRUE(all.files[1].link);
  EXPECT_FALSE(all.files[1].regular);
  EXPECT_FALSE(all.files[2].regular);
  EXPECT_FALSE(all.files[2].link);
  EXPECT_TRUE(all.files[3].regular);
  EXPECT_EQ(all.files[3].size, 4062);

  // The depth limit stops the search and says so; the limit of files kept
  // keeps the newest and counts the rest.
  const FileSearch shallow = findApplicationFiles(root.path, {2, 200000, 10000});
  EXPECT_FALSE(shallow.complete);
  EXPECT_EQ(shallow.files.size(), 3u);
  const FileSearch few = findApplicationFiles(root.path, {8, 200000, 2});
  EXPECT_TRUE(few.complete);
  EXPECT_EQ(few.files.size(), 2u);
  EXPECT_EQ(few.leftOut, 2u);
  const FileSearch fewEntries = findApplicationFiles(root.path, {8, 4, 10000});
  EXPECT_FALSE(fewEntries.complete);
  EXPECT_LT(fewEntries.files.size(), 4u);

  EXPECT_EQ(findApplicationFiles(root / "none").error, ENOENT);
  EXPECT_EQ(findApplicationFiles(root / "TOP.VAF").error, ENOTDIR);
  EXPECT_NE(reviewRefusal(root / "none").find("cannot review"), std::string::npos);
  EXPECT_EQ(reviewRefusal(root.path), "");
}

// Every kind of file gets its row, newest first, with its kind and mark.
TEST(Review, RowsTellKindDateAndMark) {
  ScratchDir root;
  ReviewBoard board(root.path);
  writeBytes(root / "LONG.VAF", board.kim + "tail");
  writeBytes(root / "FOREIGN.VAF", std::string(62, 'x') + board.zed.substr(62));
  writeBytes(root / "JUNK.VAF", std::string(4062, 'x'));
  ASSERT_EQ(::symlink("JOE/JOE.VAF", (root / "LINK.VAF").c_str()), 0);
  ::mkfifo((root / "PIPE.VAF").c_str(), 0600);
  int t = 0;
  for (const char* n : {"LONG.VAF", "FOREIGN.VAF", "JUNK.VAF", "LINK.VAF", "PIPE.VAF"}) {
    const timespec ts[2] = {{700000000 + t, 0}, {700000000 + t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / n).c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
    ++t;
  }

  Harness h;
  auto files = makeSystemFileLayer();
  const ReviewList list = collectReviewEntries(*files, root.path);
  EXPECT_TRUE(list.complete);
  struct Want {
    const char *folder, *name, *kind, *date;
    ReviewMark mark;
  };
  const std::vector<Want> want = {
      {"ZED", "ZED.VAF", "courier", "11-23-1995", ReviewMark::None},
      {"BROKEN", "HALF.VAF", "?", "", ReviewMark::Short},
      {"KIM", "KIM.VAF", "site", "05-01-1994", ReviewMark::None},
      {"JOE", "JOE.VAF", "artist", "03-07-1993", ReviewMark::None},
      {".", "PIPE.VAF", "?", "", ReviewMark::Special},
      {".", "LINK.VAF", "?", "", ReviewMark::Link},
      {".", "JUNK.VAF", "?", "", ReviewMark::Foreign},
      {".", "FOREIGN.VAF", "courier", "11-23-1995", ReviewMark::Foreign},
      {".", "LONG.VAF", "site", "05-01-1994", ReviewMark::Long},
  };
  ASSERT_EQ(list.entries.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const ReviewEntry& e = list.entries[i];
    EXPECT_EQ(e.folder, want[i].folder) << i;
    EXPECT_EQ(e.name, want[i].name) << i;
    EXPECT_EQ(e.kind, want[i].kind) << i;
    EXPECT_EQ(e.dateStamp, want[i].date) << i;
    EXPECT_EQ(e.mark, want[i].mark) << i;
  }
  EXPECT_EQ(treeFingerprint(root.path), treeFingerprint(root.path));
}

// The list on the main picture, the password asked once in the viewing
// mode's own box, and each application as the viewing mode shows it.
TEST(Review, PasswordOnceAndApplicationsAsTheViewingModeShowsThem) {
  ScratchDir root;
  ReviewBoard board(root.path);
  const std::string before = treeFingerprint(root.path);
  std::string keys = "\r";            // read 0: Enter on ZED
  keys += "nope\r";                   // reads 1-5: the password box, wrong
  keys += "\r";                       // read 6: Enter again
  keys += "gatekeep\r";               // reads 7-15: right
  keys += "x";                        // read 16: any key, on the application
  keys += kDown + kDown + "\r";       // reads 17-21: KIM, no password
  keys += kEnd;                       // reads 22-23: any key, an extended one
  keys += kEsc;                       // read 24
  Reviewer r(keys, root.path);
  const ProgramEnd end = r.run();
  EXPECT_EQ(end.code, 0) << end.report;
  EXPECT_EQ(end.report, "");
  ASSERT_EQ(r.h.platform.shownAtReads.size(), 25u);

  const ScreenImage list = r.atRead(0);
  EXPECT_EQ(rowText(list, 2, 31, 18), "Application Review");
  for (int x = 1; x <= 80; ++x)  // the title frame of the main picture
    for (int y : {1, 3}) ASSERT_EQ(list.cell(x, y), pictures::main().cell(x, y)) << x << "," << y;
  EXPECT_EQ(list.cell(kReviewLeft, kReviewTop), (Cell{218, 15}));
  EXPECT_EQ(list.cell(kReviewRight, kReviewBottom), (Cell{217, 15}));
  EXPECT_EQ(list.attr(kReviewRight + 1, kReviewTop + 1), 8) << "the shadow";
  EXPECT_EQ(barRow(list), 0);
  EXPECT_EQ(listRow(list, 0).substr(0, 50), "ZED                courier 11-23-1995 ZED.VAF     ");
  EXPECT_EQ(listRow(list, 1).substr(0, 19), "BROKEN             ");
  EXPECT_NE(listRow(list, 1).find("short"), std::string::npos);
  EXPECT_NE(listRow(list, 2).find("site    05-01-1994 KIM.VAF"), std::string::npos);
  EXPECT_NE(listRow(list, 3).find("artist  03-07-1993 JOE.VAF"), std::string::npos);

  // The viewing mode's box over the list; wrong: its tones and words, then
  // the list again.
  EXPECT_EQ(rowText(r.atRead(1), 9, 26, 28), "Viewing mode password please");
  EXPECT_EQ(r.atRead(1).cell(15, 7), (Cell{218, 15}));
  bool notValidShown = false;
  for (const auto& p : r.h.platform.pauses)
    if (p.ms == 1000 && p.shown && rowText(p.shown->page, 11, 32, 17) == "--- NOT VALID ---") notValidShown = true;
  EXPECT_TRUE(notValidShown);
  EXPECT_EQ(r.h.platform.tones, (std::vector<int>{800, 600, 0}));
  EXPECT_EQ(r.atRead(6), list) << "back to the list, the bar where it was";
  EXPECT_EQ(rowText(r.atRead(7), 9, 26, 28), "Viewing mode password please");

  // Right: the application as the viewing mode shows the same file.
  const Display shown = r.h.platform.shownAtReads.at(16);
  EXPECT_EQ(shown.page, imageOf(board.zed));
  {
    Harness v("GATEKEEP\r");
    auto files = makeSystemFileLayer();
    Context vctx(v.console, *files, buildSettings(), {"VIEW", root / "ZED/ZED.VAF"});
    EXPECT_THROW(runViewingMode(vctx), KeysExhausted);
    ASSERT_TRUE(v.platform.lastPresented);
    EXPECT_EQ(shown.page, v.platform.lastPresented->page);
    EXPECT_EQ(shown.cursorHidden(), v.platform.lastPresented->cursorHidden());
    EXPECT_TRUE(shown.cursorHidden());
  }
  EXPECT_EQ(r.atRead(17), list) << "a key gives the list back, the bar on the same row";
  EXPECT_EQ(barRow(r.atRead(21)), 2);
  EXPECT_EQ(r.atRead(22), imageOf(board.kim)) << "no second password";
  EXPECT_EQ(barRow(r.atRead(24)), 2);
  EXPECT_EQ(r.h.platform.tones.size(), 3u) << "the password was asked no more";

  const Display& last = *r.h.platform.lastPresented;
  ScreenImage blank;
  blank.fill(Cell{' ', 7});
  EXPECT_EQ(last.page, blank);
  EXPECT_FALSE(last.cursorHidden());
  EXPECT_EQ(treeFingerprint(root.path), before);
}

// A file that ends early shows what it holds, over the viewing mode's
// blank page, with the reason on the last row; a link is never opened.
TEST(Review, ShortFilesShowWhatTheyHoldAndLinksStayShut) {
  ScratchDir root;
  ReviewBoard board(root.path);
  ASSERT_EQ(::symlink("ZED/ZED.VAF", (root / "AAA.VAF").c_str()), 0);
  const timespec old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "AAA.VAF").c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
  // reads: Down (0-1), Enter on HALF (2), GATEKEEP (3-11), a key (12),
  // End (13-14), Enter on the link (15), Esc (16).
  Reviewer r(kDown + "\r" + "GATEKEEP\r" + "x" + kEnd + "\r" + kEsc, root.path);
  EXPECT_EQ(r.run().code, 0);
  const ScreenImage& half = r.atRead(12);
  const ScreenImage want = imageOf(board.joe);
  const int cells = (1000 - 62) / 2;
  for (int i = 0; i < cells; ++i) ASSERT_EQ(half.cellAt(i), want.cellAt(i)) << i;
  EXPECT_EQ(half.cellAt(cells + 100), (Cell{' ', 3}));
  EXPECT_EQ(rowText(half, 25, 1, 73), " BROKEN/HALF.VAF: error 100 reading: it ends after 1000 of 4062 bytes    ");
  EXPECT_EQ(half.attr(1, 25), 79);
  EXPECT_EQ(barRow(r.atRead(13)), 1);

  EXPECT_EQ(barRow(r.atRead(15)), 4);
  EXPECT_NE(listRow(r.atRead(15), 4).find("link"), std::string::npos);
  EXPECT_EQ(r.h.platform.beeps, 1);
  EXPECT_EQ(r.atRead(16), r.atRead(15)) << "no password box, no file";
}

// 200 applications: the list scrolls with the bar, the ends are a key away,
// arrows on the frame say there is more.
TEST(Review, TwoHundredApplicationsScroll) {
  ScratchDir root;
  const std::string bytes = saveApplication(root.path, Form::Artist, "Many", "one", {1993, 3, 7, 9, 5}, 1);
  ::unlink((root / "ONE.VAF").c_str());
  for (int i = 0; i < 200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%03d.VAF", i);
    writeBytes(root / name, bytes);
    const timespec t[2] = {{900000000 + i, 0}, {900000000 + i, 0}};  // A199 newest
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / name).c_str(), t, 0), 0);
  }
  std::string keys;
  for (int i = 0; i < 20; ++i) keys += kDown;  // reads 0-39
  keys += kEnd + kHome + kUp + kPgUp + kPgDn + kEsc;  // reads 40-50
  Reviewer r(keys, root.path);
  EXPECT_EQ(r.run().code, 0);
  auto nameOn = [](const ScreenImage& p, int row) { return rowText(p, kReviewFirstRow + row, 43, 8); };
  const ScreenImage& first = r.atRead(0);
  EXPECT_EQ(nameOn(first, 0), "A199.VAF");
  EXPECT_EQ(nameOn(first, kReviewRows - 1), "A183.VAF");
  EXPECT_EQ(first.ch(kReviewRight, kReviewFirstRow), 179) << "nothing above";
  EXPECT_EQ(first.ch(kReviewRight, kReviewFirstRow + kReviewRows - 1), 31) << "more below";
  EXPECT_EQ(rowText(first, kReviewBottom, 67, 7), " 1/200 ");

  const ScreenImage& after16 = r.atRead(32);  // 16 Downs: the bar on the last row, nothing scrolled
  EXPECT_EQ(barRow(after16), kReviewRows - 1);
  EXPECT_EQ(nameOn(after16, 0), "A199.VAF");
  const ScreenImage& after20 = r.atRead(40);  // 20 Downs: four rows scrolled
  EXPECT_EQ(barRow(after20), kReviewRows - 1);
  EXPECT_EQ(nameOn(after20, 0), "A195.VAF");
  EXPECT_EQ(nameOn(after20, kReviewRows - 1), "A179.VAF");
  EXPECT_EQ(after20.ch(kReviewRight, kReviewFirstRow), 30) << "more above";

  const ScreenImage& atEnd = r.atRead(42);
  EXPECT_EQ(barRow(atEnd), kReviewRows - 1);
  EXPECT_EQ(nameOn(atEnd, kReviewRows - 1), "A000.VAF");
  EXPECT_EQ(atEnd.ch(kReviewRight, kReviewFirstRow + kReviewRows - 1), 179) << "nothing below";
  EXPECT_EQ(rowText(atEnd, kReviewBottom, 65, 9), " 200/200 ");
  const ScreenImage& atHome = r.atRead(44);
  EXPECT_EQ(barRow(atHome), 0);
  EXPECT_EQ(nameOn(atHome, 0), "A199.VAF");
  const ScreenImage& wrapped = r.atRead(46);  // Up on the first: the last, as in a pull-down
  EXPECT_EQ(nameOn(wrapped, barRow(wrapped)), "A000.VAF");
  EXPECT_EQ(nameOn(r.atRead(48), 0), "A199.VAF") << "PgUp";
  EXPECT_EQ(barRow(r.atRead(48)), 0);
  EXPECT_EQ(nameOn(r.atRead(50), kReviewRows - 1), "A000.VAF") << "PgDn";
  EXPECT_EQ(barRow(r.atRead(50)), kReviewRows - 1);

  // Files beyond the limit kept: the newest are listed, the rest counted.
  Reviewer cut(kEsc, root.path);
  EXPECT_EQ(cut.run({8, 200000, 50}).code, 0);
  EXPECT_EQ(rowText(cut.atRead(0), kReviewBottom, 46, 28), " 1/50, 150 older not listed ");
  EXPECT_EQ(nameOn(cut.atRead(0), 0), "A199.VAF");
  // A search stopped at its limit of entries says so beside the count.
  Reviewer stopped(kEsc, root.path);
  EXPECT_EQ(stopped.run({8, 100, 10000}).code, 0);
  EXPECT_TRUE(rowText(stopped.atRead(0), kReviewBottom, 40, 35).ends_with("+ " + std::string(1, '\xc4'))) << rowText(stopped.atRead(0), kReviewBottom, 40, 35);
}

// Names from the file system as every report shows them, in the glyphs
// of the page: no byte of a name reaches the page as a control.
TEST(Review, NamesShowAsReportsShowThem) {
  ScratchDir root;
  const std::string good = std::string(applicationFileHeader) + std::string(4000, ' ');
  const std::vector<std::pair<std::string, std::string>> names = {
      {"EVIL\x1b[2J.VAF", "EVIL\\x1b[2J.VAF"},
      {"M\xc3\x9cLLER.VAF", "M\x9aLLER.VAF"},  // Ü is CP437's 154
      {"\xe6\x97\xa5\xe6\x9c\xac.VAF", "??.VAF"},
      {"RAW\x9b.VAF", "RAW\\x9b.VAF"},
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    writeBytes(root / names[i].first, good);
    const timespec t[2] = {{static_cast<time_t>(900000000 - i), 0}, {static_cast<time_t>(900000000 - i), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / names[i].first).c_str(), t, 0), 0);
  }
  Reviewer r(kEsc, root.path);
  EXPECT_EQ(r.run().code, 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& shown = names[i].second;
    EXPECT_EQ(rowText(r.atRead(0), kReviewFirstRow + static_cast<int>(i), 43, static_cast<int>(shown.size())), shown);
  }
}

// Nothing to list: the window says so, Enter does nothing, Esc leaves.
TEST(Review, AnEmptyFolderSaysSo) {
  ScratchDir root;
  Reviewer r(std::string("\r") + kEsc, root.path);
  EXPECT_EQ(r.run().code, 0);
  EXPECT_EQ(rowText(r.atRead(0), kReviewFirstRow, 5, 29), "No application files (*.VAF) ");
  EXPECT_EQ(r.atRead(1), r.atRead(0));
}

// A file swapped after the list was drawn: when it is opened to be shown,
// something else is put in its place first.
struct SwapBeforeShowing : ForwardingLayer {
  std::string path;
  std::function<void()> swap;
  int opens = 0;
  using FileLayer::openRead;
  int openRead(const std::string& p, bool follow) override {
    if (p == path && ++opens == 2) swap();  // the first open was the list's
    return real->openRead(p, follow);
  }
};

// The review opens what it listed or nothing: a link, a FIFO or another
// file put there since gives its reason on the last row and no byte of it.
TEST(Review, AFileSwappedAfterTheListIsNotShown) {
  struct Case {
    const char* what;
    std::function<void(const std::string& file, const std::string& secret)> swap;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a link", [](const std::string& f, const std::string& secret) { ::unlink(f.c_str()); ::symlink(secret.c_str(), f.c_str()); },
       "error 40 opening: a symbolic link, not followed"},
      {"a FIFO", [](const std::string& f, const std::string&) { ::unlink(f.c_str()); ::mkfifo(f.c_str(), 0600); },
       "error 100 reading: not a regular file"},
      {"another file", [](const std::string& f, const std::string& secret) { ::rename(secret.c_str(), f.c_str()); },
       "error 100 opening: its size is not 4062 bytes (now 4100)"},
  };
  for (const Case& c : cases) {
    ScratchDir root;
    ReviewBoard board(root.path);
    const std::string secret = root.path + "/.secret";
    writeBytes(secret, std::string(applicationFileHeader) + std::string(4038, 'S'));
    SwapBeforeShowing files;
    files.path = root.path + "/ZED/ZED.VAF";  // the newest: the bar's first row
    files.swap = [&] { c.swap(files.path, secret); };
    // reads: Enter (0), GATEKEEP (1-9), a key on the page shown (10), Esc.
    Harness h(std::string("\rGATEKEEP\rx") + kEsc);
    Context ctx(h.console, files, buildSettings());
    EXPECT_EQ(runReview(ctx, root.path).code, 0) << c.what;
    const ScreenImage& shown = h.platform.shownAtReads.at(10).page;
    EXPECT_EQ(rowText(shown, 25, 1, static_cast<int>(14 + c.says.size())), " ZED/ZED.VAF: " + c.says) << c.what;
    for (int i = 0; i < kColumns * (kRows - 1); ++i) ASSERT_EQ(shown.cellAt(i), (Cell{' ', 3})) << c.what << " " << i;
  }
}

// Each wrong viewing password costs more time before the list is back:
// 1, 2, 4, then 8 s each; the count goes out however the review ends.
TEST(Review, WrongPasswordsWaitLongerEachTime) {
  struct Row {
    int wrong, ms;
  };
  for (const Row& r : {Row{0, 0}, Row{1, 1000}, Row{2, 2000}, Row{3, 4000}, Row{4, 8000}, Row{5, 8000}, Row{100, 8000}})
    EXPECT_EQ(wrongPasswordPauseMs(r.wrong), r.ms) << r.wrong;

  ScratchDir root;
  ReviewBoard board(root.path);
  std::string keys;
  for (int i = 0; i < 5; ++i) keys += "\rWRONG\r";
  Harness h(keys + kEsc);
  std::unique_ptr<FileLayer> files = makeSystemFileLayer();
  Context ctx(h.console, *files, buildSettings());
  int wrong = 0;
  EXPECT_EQ(runReview(ctx, root.path, {}, &wrong).code, 0);
  EXPECT_EQ(wrong, 5);
  std::vector<int> waits;
  for (const auto& p : h.platform.pauses)
    if (p.ms >= 1000) waits.push_back(p.ms);
  // Each "--- NOT VALID ---" stands its second, then the growing pause.
  EXPECT_EQ(waits, (std::vector<int>{1000, 1000, 1000, 2000, 1000, 4000, 1000, 8000, 1000, 8000}));
}

// A folder the review cannot read is a row of its own, marked unreadable,
// and --list names it on standard error; run as another user where this
// test runs as root (root reads every folder).
TEST(Review, AFolderThatCannotBeReadIsListed) {
  ScratchDir root;
  ::chmod(root.path.c_str(), 0755);
  ReviewBoard board(root.path);
  ASSERT_EQ(::mkdir((root / "SHUT").c_str(), 0700), 0);
  writeBytes(root / "SHUT/IN.VAF", board.joe);
  const timespec t[2] = {{900000000, 0}, {900000000, 0}};
  ::utimensat(AT_FDCWD, (root / "SHUT").c_str(), t, 0);
  writeBytes(root / ".pw", "GATEKEEP\n");
  ::chmod((root / ".pw").c_str(), 0644);
  const bool asRoot = ::geteuid() == 0;
  if (!asRoot) ::chmod((root / "SHUT").c_str(), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    std::string out;
    std::unique_ptr<FileLayer> files = makeSystemFileLayer();
    const ReviewList list = collectReviewEntries(*files, root.path);
    for (const ReviewEntry& e : list.entries)
      out += e.folder + "|" + e.name + "|" + reviewMarkText(e.mark) + (e.unreadableFolder ? "|folder" : "") + "\n";
    std::ostringstream listOut, listErr;
    struct NoTerminal : art::PasswordTerminal {
      std::optional<std::string> ask(std::string_view) override { return std::nullopt; }
      void tell(std::string_view) override {}
    } terminal;
    const auto code = art::runArtCommand({"--list", root.path, "--password-file", root / ".pw"}, buildSettings(),
                                         art::CommandStreams{listOut, listErr, terminal});
    out += "code " + std::to_string(code.value_or(-1)) + "\n" + listErr.str();
    out += listOut.str().find("unreadable folder: Permission denied") != std::string::npos ? "row\n" : "no row\n";
    (void)!::write(report[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::chmod((root / "SHUT").c_str(), 0755);
  EXPECT_NE(got.find("SHUT||unreadable|folder\n"), std::string::npos) << got;
  EXPECT_NE(got.find("code 0\nvornapp: cannot read the folder " + root.path + "/SHUT: Permission denied\n"), std::string::npos) << got;
  EXPECT_NE(got.find("\nrow\n"), std::string::npos) << got;
  EXPECT_NE(got.find("JOE|JOE.VAF|\n"), std::string::npos) << got;
}

}  // namespace
}  // namespace vorn
