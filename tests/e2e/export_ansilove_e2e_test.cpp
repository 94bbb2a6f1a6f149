// The exported files judged from outside: Debian's ansilove renders the
// .bin and the .ans that the real binary wrote, and the pictures must agree
// with each other and with the binary's own PNG, pixel for pixel.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/child_process.h"
#include "export_fixture.h"
#include "export_png.h"
#include "page/safe_glyphs.h"

namespace vorn {
namespace {

using namespace vorn::testing;

struct Finished {
  int code = -1;
  std::string out, err;
};

// Runs a program without a terminal (a session of its own), standard input
// from /dev/null, standard output and error kept.
Finished runProgram(const std::vector<std::string>& argv) {
  e2e::ChildRun run;
  run.argv = argv;
  run.ownSession = true;
  run.inputFromNull = true;
  e2e::ChildEnd end = e2e::runToEnd(run);
  return Finished{end.code(), std::move(end.out), std::move(end.err)};
}

const std::string kBinary = VORNAPP_BINARY;

struct Judged {
  PngImage fromBin, fromAns, own;
  std::string sauceShown;
};

// Exports the application to all three kinds with the real binary and has
// ansilove render the .bin (80 columns) and the .ans.
Judged exportAndRender(const ScratchDir& dir, const std::string& app) {
  Judged j;
  writeBytes(dir / "pw", buildSettings().viewingPassword + "\n");
  for (const char* out : {"a.bin", "a.ans", "a.png"}) {
    const Finished f = runProgram({kBinary, "--export", app, dir / out, "--password-file", dir / "pw"});
    EXPECT_EQ(f.code, 0) << out << ": " << f.err;
  }
  Finished f = runProgram({"ansilove", "-c", "80", "-o", dir / "bin.png", dir / "a.bin"});
  EXPECT_EQ(f.code, 0) << f.err << f.out;
  j.sauceShown = f.out + f.err;
  f = runProgram({"ansilove", "-o", dir / "ans.png", dir / "a.ans"});
  EXPECT_EQ(f.code, 0) << f.err << f.out;
  j.sauceShown += f.out + f.err;
  j.fromBin = decodePng(readWholeFile(dir / "bin.png"));
  j.fromAns = decodePng(readWholeFile(dir / "ans.png"));
  j.own = decodePng(readWholeFile(dir / "a.png"));
  return j;
}

// Pixels that differ, outside the cells that excepted() names.
template <typename Except>
int differences(const PngImage& a, const PngImage& b, Except excepted) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (!excepted(x / 8 + 1, y / 16 + 1) && a.at(x, y) != b.at(x, y)) ++n;
  return n;
}

TEST(ExportAnsilove, SavedApplicationRendersAlike) {
  ScratchDir dir;
  saveArtistApplication(dir.path, "Zeb", "joe");
  const Judged j = exportAndRender(dir, dir / "JOE.VAF");
  ASSERT_EQ(j.fromBin.width, 640);
  ASSERT_EQ(j.fromBin.height, 400);
  const auto none = [](int, int) { return false; };
  EXPECT_EQ(differences(j.fromBin, j.fromAns, none), 0) << "ansilove: .bin and .ans";
  EXPECT_EQ(differences(j.fromBin, j.own, none), 0) << "ansilove's .bin and the program's .png";
  // ansilove reads the records too.
  for (const char* shown : {"Title: Artist Application", "Author: Zeb", "Group: VORN", "Date: 19930307"})
    EXPECT_NE(j.sauceShown.find(shown), std::string::npos) << shown << "\n" << j.sauceShown;
}

TEST(ExportAnsilove, EveryByteRendersAlikeButTheReplacedOnes) {
  ScratchDir dir;
  ScreenImage img;
  for (int i = 0; i < kCellCount; ++i)
    img.setCellAt(i, Cell{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>((i * 37 + i / 256) % 128)});
  for (int x = 50; x <= 80; ++x) img.setCell(x, 7, Cell{' ', 0x07});  // a row cut short
  for (int x = 1; x <= 80; ++x) img.setCell(x, 25, Cell{' ', 0x07});  // a blank last row
  writeBytes(dir / "ALL.VAF", std::string(applicationFileHeader) + std::string(img.bytes.begin(), img.bytes.end()));
  const Judged j = exportAndRender(dir, dir / "ALL.VAF");
  ASSERT_EQ(j.fromAns.height, 400) << "25 rows, the blank last one included";
  int replaced = 0;
  const auto replacedCell = [&img](int x, int y) { return safeGlyph(img.ch(x, y)) != img.ch(x, y); };
  for (int i = 0; i < kCellCount; ++i) replaced += replacedCell(i % 80 + 1, i / 80 + 1);
  EXPECT_GT(replaced, 0);
  EXPECT_EQ(differences(j.fromBin, j.fromAns, replacedCell), 0);
  EXPECT_EQ(differences(j.fromBin, j.own, [](int, int) { return false; }), 0);
  // The replaced cells do differ where the glyph does: the table is used.
  EXPECT_GT(differences(j.fromBin, j.fromAns, [&](int x, int y) { return !replacedCell(x, y); }), 0);
}

// Where libansilove is not installed (a build that looks for a file that is
// not there), a PNG is refused in one line that names the package, before
// the password is asked or anything written; everything else works.
TEST(ExportAnsilove, WithoutTheLibraryPngIsRefusedAndTheRestWorks) {
  ScratchDir dir;
  const std::string binary = VORNAPP_WITHOUT_PNG_BINARY;
  saveArtistApplication(dir.path, "Zeb", "joe");
  writeBytes(dir / "wrong", "NOT THE PASSWORD\n");
  const std::vector<std::vector<std::string>> pngs{
      {binary, "--export-picture", "main", dir / "m.png"},
      {binary, "--export", dir / "JOE.VAF", dir / "j.png", "--password-file", dir / "wrong"}};
  for (const auto& argv : pngs) {
    const Finished f = runProgram(argv);
    EXPECT_EQ(f.code, 2) << argv[1];
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
    EXPECT_EQ(f.err.rfind("vornapp: PNG export needs libansilove", 0), 0u) << f.err;
    EXPECT_NE(f.err.find("install the Debian package libansilove1\n"), std::string::npos) << f.err;
  }
  writeBytes(dir / "pw", buildSettings().viewingPassword + "\n");
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{binary, "--version"}, {binary, "--export-picture", "main", dir / "m.ans"},
        {binary, "--export", dir / "JOE.VAF", dir / "j.bin", "--password-file", dir / "pw"},
        {binary, "--list", dir.path, "--password-file", dir / "pw"}}) {
    const Finished f = runProgram(argv);
    EXPECT_EQ(f.code, 0) << argv[1] << ": " << f.err;
  }
  const std::vector<std::string> left = {"JOE.VAF", "j.bin", "m.ans", "pw", "wrong"};
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, left) << "no PNG, nor a temporary file";
}

// Under a limit on the file size smaller than the file, every kind of
// export fails in one line that says why and leaves nothing behind.
TEST(ExportAnsilove, UnderAFileSizeLimitTheExportSaysFileTooLargeAndLeavesNothing) {
  ScratchDir dir;
  saveArtistApplication(dir.path, "Zeb", "joe");
  writeBytes(dir / "pw", buildSettings().viewingPassword + "\n");
  for (const char* out : {"j.bin", "j.ans", "j.png"}) {
    SCOPED_TRACE(out);
    const Finished f = runProgram({"/bin/sh", "-c", "ulimit -f 2; exec \"$0\" \"$@\"", kBinary, "--export",
                                   dir / "JOE.VAF", dir / out, "--password-file", dir / "pw"});
    EXPECT_EQ(f.code, 2) << f.err;
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
    EXPECT_NE(f.err.find("File too large"), std::string::npos) << f.err;
  }
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"JOE.VAF", "pw"})) << "no part of a file, nor a temporary one";
}

}  // namespace
}  // namespace vorn
