#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "apply/app_file.h"
#include "support/harness.h"
#include "support/temp_folder.h"

namespace vorn {
namespace {

using namespace vorn::testing;

// A fresh directory for each test, removed with everything in it.
using TempDir = TempFolder;

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every byte value somewhere, characters and attributes alike.
ScreenImage pattern(int seed) {
  ScreenImage img;
  for (std::size_t i = 0; i < img.bytes.size(); ++i)
    img.bytes[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return img;
}

std::string imageBytes(const ScreenImage& img) { return std::string(img.bytes.begin(), img.bytes.end()); }

// The failure of a save, code -1 when it succeeded.
SaveFailure saveFailure(FileLayer& files, const std::string& name, const ScreenImage& image) {
  return writeApplicationFile(files, name, image).value_or(SaveFailure{-1, {}});
}

void save(FileLayer& files, const std::string& name, const ScreenImage& image) {
  const auto f = writeApplicationFile(files, name, image);
  EXPECT_FALSE(f) << name << ": " << (f ? f->reason : "");
}

int failureCode(const std::function<void()>& f, std::string* report = nullptr) {
  try {
    f();
  } catch (const ProgramEnd& end) {
    if (report) *report = end.report;
    return end.code;
  }
  return -1;
}

TEST(ApplicationFile, HeaderIsTheTextAndTheEndOfFileMark) {
  EXPECT_EQ(applicationFileHeader.size(), 62u);
  EXPECT_EQ(applicationFileHeader.substr(0, 61),
            "VORN Application File, created by VORNAPP v3.00 (coded by RZ)");
  EXPECT_EQ(applicationFileHeader[61], '\x1a');
}

TEST(ApplicationFile, WritesHeaderAndImageRawUnderTheNamePlusVaf) {
  TempDir dir;
  auto files = makeSystemFileLayer();
  const mode_t old = ::umask(027);
  save(*files, dir / "JOE", pattern(3));
  ::umask(old);

  const std::string bytes = readWholeFile(dir / "JOE.VAF");
  ASSERT_EQ(bytes.size(), 4062u);
  EXPECT_EQ(bytes.substr(0, 62), applicationFileHeader);
  EXPECT_EQ(bytes[61], 26);
  EXPECT_EQ(bytes.substr(62), imageBytes(pattern(3)));
  EXPECT_EQ(dir.entries(), std::set<std::string>{"JOE.VAF"}) << "no temporary file is left";
  struct stat st;
  ASSERT_EQ(::stat((dir / "JOE.VAF").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "an ordinary new file's permissions under the umask";
}

TEST(ApplicationFile, NameGoesToTheFileSystemUnchanged) {
  TempDir dir;
  auto files = makeSystemFileLayer();
  save(*files, dir / "a b.x", pattern(0));
  EXPECT_EQ(dir.entries(), std::set<std::string>{"a b.x.VAF"});
}

TEST(ApplicationFile, SecondSaveUnderOneNameLeavesTheLaterImage) {
  TempDir dir;
  auto files = makeSystemFileLayer();
  save(*files, dir / "MYAPP", pattern(1));
  save(*files, dir / "MYAPP", pattern(2));
  EXPECT_EQ(readWholeFile(dir / "MYAPP.VAF").substr(62), imageBytes(pattern(2)));
  EXPECT_EQ(dir.entries().size(), 1u);
}

TEST(ApplicationFile, MissingDirectoryFailsWithErrnoAndLeavesNothing) {
  TempDir dir;
  auto files = makeSystemFileLayer();
  const SaveFailure f = saveFailure(*files, dir / "NODIR/JOE", pattern(0));
  EXPECT_EQ(f.code, ENOENT);
  EXPECT_EQ(f.reason, std::strerror(ENOENT));
  EXPECT_TRUE(dir.entries().empty());
}

TEST(ApplicationFile, TargetThatIsADirectoryIsLeftAlone) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "SUB.VAF").c_str(), 0755), 0);
  spit(dir / "SUB.VAF/inside", "keep");
  auto files = makeSystemFileLayer();
  EXPECT_EQ(saveFailure(*files, dir / "SUB", pattern(0)).code, EISDIR);
  EXPECT_EQ(dir.entries(), std::set<std::string>{"SUB.VAF"});
  EXPECT_EQ(readWholeFile(dir / "SUB.VAF/inside"), "keep");
}

// The system's file steps with one of them made to fail.
struct FaultyLayer : FileLayer {
  std::unique_ptr<FileLayer> real = makeSystemFileLayer();
  std::string failStep;  // "create", "write", "flush", "close", "rename", "mode", "open", "read", ...
  int failOn = 1;        // the how-manieth call of that step fails
  long result = -EIO;    // what the failing call returns (>= 0: a short count)
  std::map<std::string, int> calls;
  std::vector<std::string> created, unlinked;
  int closes = 0;

  bool failsNow(const std::string& step) { return step == failStep && ++calls[step] == failOn; }

  int createExclusive(int folder, const std::string& path) override {
    if (failsNow("create")) return static_cast<int>(result);
    created.push_back(path);
    return real->createExclusive(folder, path);
  }
  long write(int fd, const void* data, std::size_t n) override {
    if (failsNow("write")) {
      if (result > 0) real->write(fd, data, static_cast<std::size_t>(result));
      return result;
    }
    return real->write(fd, data, n);
  }
  int openExisting(const std::string& path) override {
    return failsNow("openExisting") ? static_cast<int>(result) : real->openExisting(path);
  }
  int truncate(int fd, std::size_t length) override {
    return failsNow("truncate") ? static_cast<int>(result) : real->truncate(fd, length);
  }
  int copyOwnerAndMode(int fd, const FileStatus& from) override {
    return failsNow("mode") ? static_cast<int>(result) : real->copyOwnerAndMode(fd, from);
  }
  int status(int folder, const std::string& path, FileStatus& out) override {
    return failsNow("status") ? static_cast<int>(result) : real->status(folder, path, out);
  }
  int statusOf(int fd, FileStatus& out) override {
    return failsNow("statusOf") ? static_cast<int>(result) : real->statusOf(fd, out);
  }
  int openFolder(int folder, const std::string& name, bool create, bool follow) override {
    return failsNow("folder") ? static_cast<int>(result) : real->openFolder(folder, name, create, follow);
  }
  int readLink(const std::string& path, std::string& target) override { return real->readLink(path, target); }
  int mayWrite(const std::string& path) override {
    return failsNow("mayWrite") ? static_cast<int>(result) : real->mayWrite(path);
  }
  int flush(int fd) override { return failsNow("flush") ? static_cast<int>(result) : real->flush(fd); }
  int close(int fd) override {
    ++closes;
    int r = real->close(fd);
    return failsNow("close") ? static_cast<int>(result) : r;
  }
  int rename(int folder, const std::string& from, const std::string& to, bool replace) override {
    return failsNow("rename") ? static_cast<int>(result) : real->rename(folder, from, to, replace);
  }
  int unlink(int folder, const std::string& path) override {
    unlinked.push_back(path);
    return real->unlink(folder, path);
  }
  using FileLayer::openRead;
  int openRead(const std::string& path, bool follow) override {
    return failsNow("open") ? static_cast<int>(result) : real->openRead(path, follow);
  }
  long read(int fd, void* data, std::size_t n) override {
    if (failsNow("read")) {
      if (result > 0) real->read(fd, data, static_cast<std::size_t>(result));
      return result;
    }
    return real->read(fd, data, n);
  }
};

TEST(ApplicationFile, EveryFailedWriteStepLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* step;
    int failOn;
    long result;
    int code;
  };
  const std::vector<Case> cases = {
      {"write", 1, 20, 101},        // header stored in part
      {"write", 2, 1000, 101},      // image stored in part: disk full
      {"write", 2, 0, 101},
      {"write", 2, -ENOSPC, 101},
      {"write", 1, -EIO, 101},
      {"flush", 1, -EIO, EIO},
      {"flush", 1, -ENOSPC, 101},   // delayed allocation found the disk full
      {"close", 1, -EIO, EIO},
      {"close", 1, -EDQUOT, 101},
      {"rename", 1, -EXDEV, EXDEV},
      {"mode", 1, -EIO, EIO},
      {"status", 1, -EIO, EIO},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.step) + " #" + std::to_string(k.failOn) + " -> " + std::to_string(k.result));
    TempDir dir;
    const std::string old = std::string(applicationFileHeader) + imageBytes(pattern(9));
    spit(dir / "JOE.VAF", old);
    FaultyLayer files;
    files.failStep = k.step;
    files.failOn = k.failOn;
    files.result = k.result;
    const SaveFailure f = saveFailure(files, dir / "JOE", pattern(1));
    EXPECT_EQ(f.code, k.code);
    EXPECT_FALSE(f.reason.empty());
    EXPECT_EQ(readWholeFile(dir / "JOE.VAF"), old) << "the existing application survives";
    EXPECT_EQ(dir.entries(), std::set<std::string>{"JOE.VAF"}) << "no temporary file is left";
    if (!files.created.empty()) {
      EXPECT_EQ(files.closes, 1) << "the temporary file is closed once";
      EXPECT_EQ(files.created.front().rfind(dir.path + "/", 0), 0u) << "beside the target";
    }
  }
}

TEST(ApplicationFile, TemporaryNameTakenByAnotherFileIsPassedOver) {
  TempDir dir;
  FaultyLayer files;
  files.failStep = "create";
  files.result = -EEXIST;
  save(files, dir / "JOE", pattern(4));
  EXPECT_EQ(readWholeFile(dir / "JOE.VAF").substr(62), imageBytes(pattern(4)));
  EXPECT_EQ(dir.entries(), std::set<std::string>{"JOE.VAF"});
}

struct Reader {
  Harness h;
  Reader() { h.console.page().fill(Cell{' ', 3}); }
  ScreenImage blank() const {
    ScreenImage b;
    b.fill(Cell{' ', 3});
    return b;
  }
};

TEST(ApplicationFile, NewTargetThatCannotBeCreatedFailsWithTheSystemsCode) {
  TempDir dir;
  FaultyLayer files;
  files.failStep = "create";
  files.result = -EACCES;
  EXPECT_EQ(saveFailure(files, dir / "JOE", pattern(1)).code, EACCES);
  EXPECT_TRUE(dir.entries().empty());
}

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode;
}

TEST(ApplicationFile, ReplacementKeepsThePermissionBitsOfTheOldFile) {
  TempDir dir;
  spit(dir / "JOE.VAF", "old");
  ASSERT_EQ(::chmod((dir / "JOE.VAF").c_str(), 0604), 0);
  auto files = makeSystemFileLayer();
  const mode_t old = ::umask(077);
  save(*files, dir / "JOE", pattern(2));
  ::umask(old);
  EXPECT_EQ(modeOf(dir / "JOE.VAF") & 07777, 0604u);
  EXPECT_EQ(readWholeFile(dir / "JOE.VAF").substr(62), imageBytes(pattern(2)));
}

TEST(ApplicationFile, SymbolicLinksAreFollowedAndTheirTargetReplacedInItsOwnDirectory) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  spit(dir / "sub/REAL.VAF", "old");
  ASSERT_EQ(::chmod((dir / "sub/REAL.VAF").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("HOP.VAF", (dir / "LINK.VAF").c_str()), 0);  // relative, through a second link
  ASSERT_EQ(::symlink((dir / "sub/REAL.VAF").c_str(), (dir / "HOP.VAF").c_str()), 0);
  ASSERT_EQ(::symlink("NEW.VAF", (dir / "DANGLE.VAF").c_str()), 0);
  ASSERT_EQ(::symlink("LOOP.VAF", (dir / "LOOP.VAF").c_str()), 0);
  auto files = makeSystemFileLayer();

  save(*files, dir / "LINK", pattern(3));
  EXPECT_TRUE(S_ISLNK(modeOf(dir / "LINK.VAF")));
  EXPECT_TRUE(S_ISLNK(modeOf(dir / "HOP.VAF")));
  EXPECT_EQ(readWholeFile(dir / "sub/REAL.VAF").substr(62), imageBytes(pattern(3)));
  EXPECT_EQ(modeOf(dir / "sub/REAL.VAF") & 07777, 0600u);
  EXPECT_EQ(TempDir::entriesOf(dir / "sub"), std::set<std::string>{"REAL.VAF"}) << "no temporary file is left";

  save(*files, dir / "DANGLE", pattern(4));
  EXPECT_TRUE(S_ISLNK(modeOf(dir / "DANGLE.VAF")));
  EXPECT_EQ(readWholeFile(dir / "NEW.VAF").substr(62), imageBytes(pattern(4))) << "created where the link points";

  EXPECT_EQ(saveFailure(*files, dir / "LOOP", pattern(4)).code, ELOOP);
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"DANGLE.VAF", "HOP.VAF", "LINK.VAF", "LOOP.VAF", "NEW.VAF", "sub"}));
}

// A replacement would belong to whoever saves: a file of another owner, or
// of a group the saver is not in, is written in place and stays theirs.
TEST(ApplicationFile, TargetWhoseOwnerCannotBeKeptIsWrittenInPlace) {
  TempDir dir;
  spit(dir / "JOE.VAF", std::string(5000, 'x'));
  const ino_t before = inodeOf(dir / "JOE.VAF");
  FaultyLayer files;
  files.failStep = "mode";
  files.result = -EPERM;
  save(files, dir / "JOE", pattern(7));
  const std::string bytes = readWholeFile(dir / "JOE.VAF");
  ASSERT_EQ(bytes.size(), 4062u);
  EXPECT_EQ(bytes.substr(62), imageBytes(pattern(7)));
  EXPECT_EQ(inodeOf(dir / "JOE.VAF"), before) << "the same file, written over";
  EXPECT_EQ(dir.entries(), std::set<std::string>{"JOE.VAF"}) << "the temporary file is gone";
  EXPECT_EQ(files.closes, 2) << "the temporary file and the target, once each";

  // The system's layer says so where the owner or the group cannot be
  // given, as for anyone without privilege (root drops it in a child).
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    char tmpl[] = "/tmp/vornapp-owner-XXXXXX";
    if (!::mkdtemp(tmpl)) ::_exit(11);
    const std::string file = std::string(tmpl) + "/T";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    FileStatus mine{};
    if (fd < 0 || makeSystemFileLayer()->status(kWorkingFolder, file, mine) != 0) ::_exit(12);
    FileStatus otherGroup = mine, otherOwner = mine;
    otherGroup.gid = 0;  // root's group, which this process is not in
    otherOwner.uid = 0;
    int fails = 0;
    if (makeSystemFileLayer()->copyOwnerAndMode(fd, mine) != 0) fails |= 1;
    if (makeSystemFileLayer()->copyOwnerAndMode(fd, otherGroup) != -EPERM) fails |= 2;
    if (makeSystemFileLayer()->copyOwnerAndMode(fd, otherOwner) != -EPERM) fails |= 4;
    ::close(fd);
    ::unlink(file.c_str());
    ::rmdir(tmpl);
    ::_exit(fails);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10 || WEXITSTATUS(status) == 11) GTEST_SKIP() << "no unprivileged scratch file here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: own owner refused, 2: foreign group kept, 4: foreign owner kept";
}

// A file with more than one name is one application under each: written
// over, every name shows the new one.
TEST(ApplicationFile, TargetWithFurtherHardLinksIsWrittenInPlace) {
  TempDir dir;
  spit(dir / "JOE.VAF", std::string(5000, 'x'));
  ASSERT_EQ(::link((dir / "JOE.VAF").c_str(), (dir / "ALSO.VAF").c_str()), 0);
  const ino_t before = inodeOf(dir / "JOE.VAF");
  auto files = makeSystemFileLayer();
  save(*files, dir / "JOE", pattern(8));
  EXPECT_EQ(inodeOf(dir / "JOE.VAF"), before);
  EXPECT_TRUE(readWholeFile(dir / "ALSO.VAF").substr(62) == imageBytes(pattern(8))) << "the other name shows it too";
  EXPECT_EQ(readWholeFile(dir / "JOE.VAF").size(), 4062u);
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"ALSO.VAF", "JOE.VAF"}));
}

// A link may name a file of the longest name there is: it is created, and
// replaced, as any other.
TEST(ApplicationFile, LinkToTheLongestFileNameIsWrittenThrough) {
  TempDir dir;
  const std::string longest = std::string(251, 'n') + ".VAF";  // 255 bytes
  ASSERT_EQ(::symlink(longest.c_str(), (dir / "JOE.VAF").c_str()), 0);
  auto files = makeSystemFileLayer();
  save(*files, dir / "JOE", pattern(1));
  save(*files, dir / "JOE", pattern(2));
  EXPECT_TRUE(readWholeFile(dir / longest).substr(62) == imageBytes(pattern(2)));
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"JOE.VAF", longest}));
}

TEST(ApplicationFile, TargetThatIsNoRegularFileIsWrittenToNeverReplaced) {
  TempDir dir;
  ASSERT_EQ(::symlink("/dev/full", (dir / "FULL.VAF").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "PIPE.VAF").c_str(), 0600), 0);
  auto files = makeSystemFileLayer();
  const SaveFailure full = saveFailure(*files, dir / "FULL", pattern(1));
  EXPECT_EQ(full.code, 101);
  EXPECT_EQ(full.reason, std::strerror(ENOSPC));
  EXPECT_TRUE(S_ISCHR(modeOf("/dev/full")));
  EXPECT_EQ(saveFailure(*files, dir / "PIPE", pattern(1)).code, ENXIO) << "a FIFO that nobody reads";

  int fifo = ::open((dir / "PIPE.VAF").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  ::fcntl(fifo, F_SETPIPE_SZ, 1 << 16);
  save(*files, dir / "PIPE", pattern(2));
  std::string got(5000, '\0');
  EXPECT_EQ(::read(fifo, got.data(), got.size()), 4062);
  got.resize(4062);
  EXPECT_EQ(got.substr(62), imageBytes(pattern(2)));
  ::close(fifo);
  EXPECT_TRUE(S_ISFIFO(modeOf(dir / "PIPE.VAF")));
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"FULL.VAF", "PIPE.VAF"}));
}

TEST(ApplicationFile, TargetThatMayNotBeWrittenIsRefusedWithAccessDenied) {
  TempDir dir;
  spit(dir / "JOE.VAF", "old");
  FaultyLayer files;
  files.failStep = "mayWrite";
  files.result = -EACCES;
  const SaveFailure f = saveFailure(files, dir / "JOE", pattern(1));
  EXPECT_EQ(f.code, EACCES);
  EXPECT_EQ(f.reason, std::strerror(EACCES));
  EXPECT_EQ(readWholeFile(dir / "JOE.VAF"), "old");
  EXPECT_TRUE(files.created.empty()) << "no temporary file was even tried";
}

TEST(ApplicationFile, WritableTargetWithNoRoomBesideItIsWrittenInPlace) {
  TempDir dir;
  spit(dir / "JOE.VAF", std::string(5000, 'x'));  // longer than an application: cut to size
  ASSERT_EQ(::chmod((dir / "JOE.VAF").c_str(), 0640), 0);
  const ino_t before = inodeOf(dir / "JOE.VAF");
  FaultyLayer files;
  files.failStep = "create";
  files.result = -EACCES;  // the directory takes no new file
  save(files, dir / "JOE", pattern(5));
  const std::string bytes = readWholeFile(dir / "JOE.VAF");
  ASSERT_EQ(bytes.size(), 4062u);
  EXPECT_EQ(bytes.substr(0, 62), applicationFileHeader);
  EXPECT_EQ(bytes.substr(62), imageBytes(pattern(5)));
  EXPECT_EQ(inodeOf(dir / "JOE.VAF"), before) << "the same file, written over";
  EXPECT_EQ(modeOf(dir / "JOE.VAF") & 07777, 0640u);
  EXPECT_EQ(dir.entries(), std::set<std::string>{"JOE.VAF"});

  for (const char* step : {"openExisting", "truncate", "flush"}) {
    SCOPED_TRACE(step);
    FaultyLayer twice;
    twice.failStep = "create";
    twice.result = -EROFS;
    // The second step to fail: the same fault once the file is opened.
    struct Both : FaultyLayer {
      std::string second;
      int openExisting(const std::string& p) override {
        return second == "openExisting" ? -EACCES : FaultyLayer::openExisting(p);
      }
      int truncate(int fd, std::size_t n) override { return second == "truncate" ? -EIO : FaultyLayer::truncate(fd, n); }
      int flush(int fd) override { return second == "flush" ? -ENOSPC : FaultyLayer::flush(fd); }
    } both;
    both.failStep = "create";
    both.result = -EACCES;
    both.second = step;
    const int want = std::string(step) == "openExisting" ? EACCES : std::string(step) == "truncate" ? EIO : 101;
    EXPECT_EQ(saveFailure(both, dir / "JOE", pattern(6)).code, want);
    EXPECT_EQ(both.closes, std::string(step) == "openExisting" ? 0 : 1);
  }
}

TEST(ApplicationFile, VisibleNamesEscapeEveryControlAndInvalidByte) {
  struct Case {
    std::string name;
    bool utf8;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"JOE.VAF", true, "JOE.VAF"},
      {"\x1b]2;PWNED\a.VAF", true, "\\x1b]2;PWNED\\x07.VAF"},
      {"a\x0e\x07\x7f b", true, "a\\x0e\\x07\\x7f b"},
      {"\x9b" "2J", true, "\\x9b2J"},               // a raw C1 byte: invalid UTF-8
      {"\xc2\x9b" "2J", true, "\\xc2\\x9b2J"},     // C1 as a UTF-8 character
      {"K\xc3\xb6nig", true, "K\xc3\xb6nig"},        // a printable character stays
      {"K\xc3\xb6nig", false, "K\\xc3\\xb6nig"},     // not in an ASCII locale
      {"\xe2\x82", true, "\\xe2\\x82"},             // cut short
      {"\xed\xa0\x80", true, "\\xed\\xa0\\x80"},   // a surrogate
      {"\xc0\xaf", true, "\\xc0\\xaf"},             // overlong
      {"back\\slash", true, "back\\\\slash"},
  };
  for (const Case& k : cases) EXPECT_EQ(visibleName(k.name, k.utf8), k.shown) << k.name;
}

TEST(ApplicationFile, ReportStartsWithTheProgramAndNeverCarriesAControlByte) {
  TempDir dir;
  auto files = makeSystemFileLayer();
  Reader r;
  std::string report;
  const std::string name = dir / "\x1b]2;PWNED\a\x9b.VAF";
  EXPECT_EQ(failureCode([&] { readApplicationFile(*files, name, r.h.console); }, &report), ENOENT);
  EXPECT_EQ(report.rfind("vornapp: error 2 opening ", 0), 0u) << report;
  EXPECT_NE(report.find("\\x1b]2;PWNED\\x07\\x9b.VAF: " + std::string(std::strerror(ENOENT))), std::string::npos)
      << report;
  for (std::size_t i = 0; i + 1 < report.size(); ++i)
    EXPECT_FALSE(static_cast<unsigned char>(report[i]) < 0x20 || static_cast<unsigned char>(report[i]) >= 0x7f)
        << "byte " << i;
  EXPECT_EQ(report.back(), '\n');
}

// --- reading -------------------------------------------------------------


TEST(ApplicationFile, ReadsAnyHeaderAndOnlyTheFirst4062Bytes) {
  TempDir dir;
  auto files = makeSystemFileLayer();
  const std::string foreign(62, '\xff');
  spit(dir / "long", foreign + imageBytes(pattern(5)) + "trailing bytes are never read");
  Reader r;
  readApplicationFile(*files, dir / "long", r.h.console);
  EXPECT_EQ(r.h.console.page(), pattern(5));
}

TEST(ApplicationFile, ReadOpensReadOnly) {
  TempDir dir;
  spit(dir / "A.VAF", std::string(applicationFileHeader) + imageBytes(pattern(6)));
  ASSERT_EQ(::chmod((dir / "A.VAF").c_str(), 0444), 0);
  auto files = makeSystemFileLayer();
  int fd = files->openRead(dir / "A.VAF");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  files->close(fd);
  Reader r;
  readApplicationFile(*files, dir / "A.VAF", r.h.console);
  EXPECT_EQ(r.h.console.page(), pattern(6)) << "a read-only file can be viewed";
}

TEST(ApplicationFile, ShortFileEndsWith100AfterShowingWhatItHeld) {
  TempDir dir;
  auto files = makeSystemFileLayer();
  const ScreenImage img = pattern(7);
  spit(dir / "short", std::string(applicationFileHeader) + imageBytes(img).substr(0, 1001));
  Reader r;
  std::string report;
  EXPECT_EQ(failureCode([&] { readApplicationFile(*files, dir / "short", r.h.console); }, &report), 100);
  EXPECT_NE(report.find(dir / "short"), std::string::npos) << report;
  EXPECT_NE(report.find("1063 of 4062"), std::string::npos) << report;
  const auto& page = r.h.console.page().bytes;
  EXPECT_TRUE(std::equal(page.begin(), page.begin() + 1001, img.bytes.begin()));
  EXPECT_TRUE(std::equal(page.begin() + 1001, page.end(), r.blank().bytes.begin() + 1001))
      << "nothing beyond the bytes that were there";

  spit(dir / "tiny", std::string(applicationFileHeader).substr(0, 40));
  Reader t;
  EXPECT_EQ(failureCode([&] { readApplicationFile(*files, dir / "tiny", t.h.console); }), 100);
  EXPECT_EQ(t.h.console.page(), t.blank()) << "a short header leaves the page untouched";
}

TEST(ApplicationFile, RefusedOpensEndWithTheirErrno) {
  TempDir dir;
  auto files = makeSystemFileLayer();
  ASSERT_EQ(::mkdir((dir / "D.VAF").c_str(), 0755), 0);
  Reader r;
  std::string report;
  EXPECT_EQ(failureCode([&] { readApplicationFile(*files, dir / "missing.vaf", r.h.console); }, &report),
            ENOENT);
  EXPECT_NE(report.find(std::strerror(ENOENT)), std::string::npos) << report;
  EXPECT_EQ(failureCode([&] { readApplicationFile(*files, dir / "D.VAF", r.h.console); }), EISDIR);
  EXPECT_EQ(r.h.console.page(), r.blank());
}

TEST(ApplicationFile, InjectedReadFailures) {
  TempDir dir;
  spit(dir / "A.VAF", std::string(applicationFileHeader) + imageBytes(pattern(8)));
  struct Case {
    const char* step;
    int failOn;
    long result;
    int code;
  };
  for (const Case& k : std::vector<Case>{{"read", 1, -EIO, 100},
                                         {"read", 2, -EIO, 100},
                                         {"read", 2, 10, 100},
                                         {"open", 1, -EACCES, EACCES},
                                         {"close", 1, -EIO, EIO}}) {
    SCOPED_TRACE(std::string(k.step) + " #" + std::to_string(k.failOn));
    FaultyLayer files;
    files.failStep = k.step;
    files.failOn = k.failOn;
    files.result = k.result;
    Reader r;
    EXPECT_EQ(failureCode([&] { readApplicationFile(files, dir / "A.VAF", r.h.console); }), k.code);
    if (k.step != std::string("open")) {
      EXPECT_EQ(files.closes, 1) << "the file is closed once";
    }
  }
}

// Runs f with the standard input read from path.
void withStdin(const std::string& path, const std::function<void()>& f) {
  int saved = ::dup(0);
  int fd = ::open(path.c_str(), O_RDONLY);
  ::dup2(fd, 0);
  ::close(fd);
  try {
    f();
  } catch (...) {
    ::dup2(saved, 0);
    ::close(saved);
    throw;
  }
  ::dup2(saved, 0);
  ::close(saved);
}

TEST(ApplicationFile, EmptyNameReadsTheStandardInput) {
  TempDir dir;
  spit(dir / "A.VAF", std::string(applicationFileHeader) + imageBytes(pattern(10)));
  auto files = makeSystemFileLayer();
  Reader r;
  withStdin(dir / "A.VAF", [&] { readApplicationFile(*files, "", r.h.console); });
  EXPECT_EQ(r.h.console.page(), pattern(10));

  Reader e;
  std::string report;
  withStdin("/dev/null", [&] {
    EXPECT_EQ(failureCode([&] { readApplicationFile(*files, "", e.h.console); }, &report), 100);
  });
  EXPECT_NE(report.find("standard input"), std::string::npos) << report;
}

// The one reader, as the export and the listing use it: regular files
// only, what the file is and whether its header is the program's.
TEST(ApplicationFile, ReaderTellsShortLongMissingAndForeignFiles) {
  TempDir dir;
  auto files = makeSystemFileLayer();
  ScreenImage image;
  const ApplicationRead none = readApplication(*files, dir / "none.VAF", image, true);
  EXPECT_EQ(none.code, ENOENT);
  EXPECT_EQ(none.reason, std::strerror(ENOENT));
  spit(dir / "short.VAF", std::string(applicationFileHeader) + std::string(100, 'x'));
  const ApplicationRead cut = readApplication(*files, dir / "short.VAF", image, true);
  EXPECT_EQ(cut.code, 100);
  EXPECT_EQ(cut.reason, "it ends after 162 of 4062 bytes");
  spit(dir / "long.VAF", std::string(61, 'h') + '\x1a' + std::string(4000, 'i') + "tail");
  const ApplicationRead longer = readApplication(*files, dir / "long.VAF", image, true);
  EXPECT_EQ(longer.code, 0) << longer.reason;
  EXPECT_FALSE(longer.headerMatches);
  EXPECT_EQ(longer.status.size, 4066u);
  EXPECT_EQ(image.ch(80, 25), 'i');
  spit(dir / "A.VAF", std::string(applicationFileHeader) + imageBytes(pattern(2)));
  const ApplicationRead good = readApplication(*files, dir / "A.VAF", image, true);
  EXPECT_EQ(good.code, 0);
  EXPECT_TRUE(good.headerMatches);
  EXPECT_EQ(image, pattern(2));
  EXPECT_EQ(readApplication(*files, dir.path, image, true).code, EISDIR);
}

// Only a regular file is read there: a FIFO that nobody writes (put in
// place of a file between the listing's look and its read) must not hold
// the reader.
TEST(ApplicationFile, ReaderRefusesAFifoWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir / "PIPE.VAF";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<bool> read = std::async(std::launch::async, [&] {
    ScreenImage image;
    const ApplicationRead r = readApplication(*makeSystemFileLayer(), fifo, image, true);
    return r.code != 0 && r.reason == "not a regular file";
  });
  const bool answered = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!answered) {
    // Let the blocked reader go before the test ends.
    const int w = ::open(fifo.c_str(), O_WRONLY);
    if (w >= 0) ::close(w);
  }
  ASSERT_TRUE(answered) << "the reader waited on the FIFO";
  EXPECT_TRUE(read.get());
}

// --- the door's save -----------------------------------------------------

// Every file below path with its size and first bytes (links as "->
// target", FIFOs and folders by kind), to see that nothing there changed.
std::map<std::string, std::string> snapshot(const std::string& path) {
  std::map<std::string, std::string> out;
  std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& p, const std::string& rel) {
    for (const std::string& n : TempDir::entriesOf(p)) {
      const std::string full = p + "/" + n;
      struct stat st {};
      ::lstat(full.c_str(), &st);
      if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        const ssize_t k = ::readlink(full.c_str(), buf, sizeof buf);
        out[rel + n] = "-> " + std::string(buf, k > 0 ? static_cast<std::size_t>(k) : 0);
      } else if (S_ISDIR(st.st_mode)) {
        out[rel + n] = "folder";
        walk(full, rel + n + "/");
      } else if (S_ISFIFO(st.st_mode)) {
        out[rel + n] = "fifo";
      } else {
        const std::string bytes = readWholeFile(full);
        out[rel + n] = std::to_string(bytes.size()) + " bytes: " + bytes.substr(0, 40);
      }
    }
  };
  walk(path, "");
  return out;
}

// A caller's save where the board's folder holds things planted to lead
// the write elsewhere: at the caller's folder and at the file. Nothing
// outside the caller's folder changes, and the save either fails or leaves
// a regular file of 4062 bytes in that folder.
TEST(DoorSave, ThingsPlantedAtTheFolderOrTheFileNeverLeadTheWriteOut) {
  struct Case {
    const char* name;
    bool atFile;  // planted at ALIAS/JOE.VAF, else at ALIAS
    std::function<void(const std::string& at, const std::string& outside)> plant;
    bool saves;
  };
  auto link = [](std::string to) {
    return [to](const std::string& at, const std::string& outside) {
      ASSERT_EQ(::symlink((to[0] == '/' ? to : outside + "/" + to).c_str(), at.c_str()), 0);
    };
  };
  const std::vector<Case> cases = {
      {"folder: a link to a folder outside", false, link("elsewhere"), false},
      {"folder: a dangling link", false, link("nowhere"), false},
      {"folder: a link to /dev/null", false, link("/dev/null"), false},
      {"folder: a FIFO", false, [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
      {"folder: a file", false, [](const std::string& at, const std::string&) { spit(at, "x"); }, false},
      {"folder: a folder", false, [](const std::string& at, const std::string&) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); }, true},
      {"file: a link to a file outside", true, link("elsewhere/JOE.VAF"), false},
      {"file: a dangling link", true, link("elsewhere/NEW.VAF"), false},
      {"file: a link to /dev/null", true, link("/dev/null"), false},
      {"file: a FIFO", true, [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
      {"file: a folder", true, [](const std::string& at, const std::string&) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); }, false},
      {"file: a hard link to a file outside", true,
       [](const std::string& at, const std::string& outside) {
         ASSERT_EQ(::link((outside + "/elsewhere/JOE.VAF").c_str(), at.c_str()), 0);
       },
       true},
      {"file: the caller's own older save", true, [](const std::string& at, const std::string&) { spit(at, "older"); }, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir base;
    const std::string outside = base / "outside", dir = base / "board";
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((outside + "/elsewhere").c_str(), 0700), 0);
    spit(outside + "/elsewhere/JOE.VAF", "the outside file");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    if (k.atFile) {
      ASSERT_EQ(::mkdir((dir + "/ALIAS").c_str(), 0700), 0);
    }
    k.plant(dir + (k.atFile ? "/ALIAS/JOE.VAF" : "/ALIAS"), outside);
    if (::testing::Test::HasFatalFailure()) return;
    const auto before = snapshot(outside);
    auto files = makeSystemFileLayer();
    std::future<std::optional<SaveFailure>> saving =
        std::async(std::launch::async, [&] { return writeApplicationFileInFolder(*files, dir, "ALIAS", "JOE", pattern(3)); });
    ASSERT_EQ(saving.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the save waited";
    const std::optional<SaveFailure> failed = saving.get();
    EXPECT_EQ(!failed, k.saves) << (failed ? failed->reason : "saved");
    if (failed) {
      EXPECT_FALSE(failed->reason.empty());
    }
    EXPECT_EQ(snapshot(outside), before) << "nothing outside the folder changes";
    const std::string target = dir + "/ALIAS/JOE.VAF";
    if (!failed) {
      EXPECT_TRUE(S_ISREG(modeOf(target))) << "a regular file, 4062 bytes";
      EXPECT_EQ(readWholeFile(target), std::string(applicationFileHeader) + imageBytes(pattern(3)));
    }
    if (S_ISDIR(modeOf(dir + "/ALIAS")) && !S_ISLNK(modeOf(dir + "/ALIAS"))) {
      for (const std::string& n : TempDir::entriesOf(dir + "/ALIAS"))
        EXPECT_EQ(n, "JOE.VAF") << "no temporary file is left";
    }
  }
}

TEST(DoorSave, EveryMissingLevelIsMadeAtTheSave) {
  TempDir base;
  auto files = makeSystemFileLayer();
  const std::string dir = base / "a/b/c";
  ASSERT_FALSE(writeApplicationFileInFolder(*files, dir, "Zeb~20Quarrow", "JOE", pattern(1)));
  EXPECT_EQ(readWholeFile(dir + "/Zeb~20Quarrow/JOE.VAF").substr(62), imageBytes(pattern(1)));
  // Links in the board's own folder are the sysop's, and followed.
  ASSERT_EQ(::symlink((base / "a").c_str(), (base / "via").c_str()), 0);
  ASSERT_FALSE(writeApplicationFileInFolder(*files, base / "via/b/c//", "", "KIM", pattern(2)));
  EXPECT_EQ(readWholeFile(dir + "/KIM.VAF").substr(62), imageBytes(pattern(2)));
  // Something else where a level belongs.
  spit(base / "file", "x");
  const auto blocked = writeApplicationFileInFolder(*files, base / "file/d", "Joe", "JOE", pattern(1));
  ASSERT_TRUE(blocked);
  EXPECT_EQ(blocked->reason, std::strerror(ENOTDIR));
}

// The same save steps as every other: a failed step leaves the caller's
// older file and no temporary one.
TEST(DoorSave, AFailedStepLeavesTheOlderFile) {
  for (const char* step : {"write", "flush", "rename", "create"}) {
    SCOPED_TRACE(step);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "Joe").c_str(), 0700), 0);
    spit(dir / "Joe/JOE.VAF", "older");
    FaultyLayer files;
    files.failStep = step;
    EXPECT_TRUE(writeApplicationFileInFolder(files, dir.path, "Joe", "JOE", pattern(1)));
    EXPECT_EQ(readWholeFile(dir / "Joe/JOE.VAF"), "older");
    EXPECT_EQ(TempDir::entriesOf(dir / "Joe"), std::set<std::string>{"JOE.VAF"});
  }
}

TEST(CallerFolders, DistinctAliasesNeverShareAFolderAndPlainOnesKeepTheirName) {
  const std::pair<std::string, std::string> named[] = {
      {"Joe", "Joe"},
      {"dark-angel_93", "dark-angel_93"},
      {"Zeb Quarrow", "Zeb~20Quarrow"},
      {"J\xc3\xb6rg", "J~c3~b6rg"},
      {"../../etc", "~2e~2e~2f~2e~2e~2fetc"},
      {".hidden", "~2ehidden"},
      {"~", "~7e"},
      {"", "~"},
  };
  for (const auto& [alias, folder] : named) {
    EXPECT_EQ(callerFolderName(alias), folder) << alias;
    EXPECT_EQ(aliasOfCallerFolder(folder), alias) << folder;
  }
  // Pairs that one '_' for every other character would make one.
  const std::pair<std::string, std::string> pairs[] = {
      {"J\xc3\xb6rg", "J\xc3\xbcrg"}, {"a.b", "a/b"}, {"x y", "x_y"}, {"", "_"}, {"~", "~7e"}, {"a\n", "a\r"},
  };
  for (const auto& [a, b] : pairs) EXPECT_NE(callerFolderName(a), callerFolderName(b)) << a << " / " << b;
  // Every byte in every place: one folder each, back to its alias.
  std::set<std::string> folders;
  for (int c = 0; c < 256; ++c) {
    const std::string alias = "a" + std::string(1, static_cast<char>(c)) + "z";
    const std::string folder = callerFolderName(alias);
    EXPECT_TRUE(folders.insert(folder).second) << folder;
    EXPECT_EQ(folder.find('/'), std::string::npos);
    EXPECT_NE(folder[0], '.');
    EXPECT_EQ(aliasOfCallerFolder(folder), alias);
  }
  // Names no alias gives.
  for (const char* other : {"my files", "a~41", "x~zz", "x~4", "~~", "a~2E"})
    EXPECT_FALSE(aliasOfCallerFolder(other).has_value()) << other;
}

TEST(CallerFolders, CallersWhoseAliasesLookAlikeKeepTheirOwnFiles) {
  TempDir dir;
  auto files = makeSystemFileLayer();
  const std::pair<std::string, std::string> pairs[] = {{"J\xc3\xb6rg", "J\xc3\xbcrg"}, {"a.b", "a/b"}, {"x y", "x_y"}};
  int seed = 0;
  for (const auto& [a, b] : pairs) {
    ASSERT_FALSE(writeApplicationFileInFolder(*files, dir.path, callerFolderName(a), "JOE", pattern(++seed)));
    ASSERT_FALSE(writeApplicationFileInFolder(*files, dir.path, callerFolderName(b), "JOE", pattern(++seed)));
  }
  seed = 0;
  for (const auto& [a, b] : pairs) {
    EXPECT_EQ(readWholeFile(dir / (callerFolderName(a) + "/JOE.VAF")).substr(62), imageBytes(pattern(++seed))) << a;
    EXPECT_EQ(readWholeFile(dir / (callerFolderName(b) + "/JOE.VAF")).substr(62), imageBytes(pattern(++seed))) << b;
  }
  EXPECT_EQ(dir.entries().size(), 6u);
}

}  // namespace
}  // namespace vorn
