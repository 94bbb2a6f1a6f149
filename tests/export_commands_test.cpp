// The command-line tools: --export, --list and --export-picture, with the
// viewing password in front of everything that shows an application.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "apply/app_file.h"
#include "export/commands.h"
#include "export_fixture.h"
#include "export_png.h"
#include "forwarding_layer.h"

namespace vorn {
namespace {

using namespace vorn::testing;
using namespace vorn::art;

// The terminal as a script: the entries typed, and what was shown.
struct FakeTerminal : PasswordTerminal {
  std::deque<std::optional<std::string>> entries;
  std::vector<std::string> prompts, told;
  std::optional<std::string> ask(std::string_view prompt) override {
    prompts.emplace_back(prompt);
    if (entries.empty()) return std::nullopt;
    auto e = entries.front();
    entries.pop_front();
    return e;
  }
  void tell(std::string_view line) override { told.emplace_back(line); }
};

struct Outcome {
  std::optional<int> code;
  std::string out, err;
};

struct Commands : ::testing::Test {
  void SetUp() override {
    settings = buildSettings();
    saveArtistApplication(dir.path, "Zeb", "joe");
    app = dir / "JOE.VAF";
    ASSERT_TRUE(exists(app));
    writeBytes(dir / "pw", settings.viewingPassword + "\n");
    writeBytes(dir / "pw-lower", lower(settings.viewingPassword) + "\r\nsecond line\n");
    writeBytes(dir / "pw-wrong", "NOTTHEPASSWORD\n");
  }
  static std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  Outcome run(std::vector<std::string> args, FileLayer* files = nullptr) {
    std::stringstream out, err;
    Outcome r;
    r.code = runArtCommand(args, settings, CommandStreams{out, err, terminal, files});
    r.out = out.str();
    r.err = err.str();
    return r;
  }
  // The files in the scratch directory, temporary ones included.
  std::set<std::string> files() const {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.path.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
      ::closedir(d);
    }
    return names;
  }
  void expectOneLine(const Outcome& r) {
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("vornapp: ", 0), 0u) << r.err;
  }

  ScratchDir dir;
  Settings settings;
  std::string app;
  FakeTerminal terminal;
};

TEST_F(Commands, OtherArgumentsAreNotOurs) {
  EXPECT_FALSE(run({}).code);
  EXPECT_FALSE(run({"VIEW", "JOE.VAF"}).code);
  EXPECT_FALSE(run({"--exports"}).code);
}

TEST_F(Commands, ExportsEachKindFromThePasswordFile) {
  const std::set<std::string> before = files();
  for (const char* out : {"joe.bin", "JOE.ANS", "joe.png"}) {
    const Outcome r = run({"--export", app, dir / out, "--password-file", dir / "pw"});
    EXPECT_EQ(r.code, 0) << out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
  }
  std::set<std::string> expected = before;
  expected.insert({"joe.bin", "JOE.ANS", "joe.png"});
  EXPECT_EQ(files(), expected) << "no temporary file left";
  const std::string bin = readWholeFile(dir / "joe.bin");
  ASSERT_EQ(bin.size(), 4129u);
  EXPECT_EQ(bin.substr(0, 4000), readWholeFile(app).substr(62));
  EXPECT_EQ(bin.substr(4001 + 42, 20), "Zeb                 ");
  const std::string ans = readWholeFile(dir / "JOE.ANS");
  EXPECT_EQ(ans.substr(ans.size() - 128, 7), "SAUCE00");
  EXPECT_EQ(ans.substr(ans.size() - 128 + 7, 35), "Artist Application                 ");
  const PngImage png = decodePng(readWholeFile(dir / "joe.png"));
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 400);

  // Lower-case letters count as upper case, the line end is not part of it,
  // and --scale 2 doubles the picture.
  const Outcome r = run({"--export", "--scale", "2", app, dir / "big.png", "--password-file", dir / "pw-lower"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(decodePng(readWholeFile(dir / "big.png")).width, 1280);
}

TEST_F(Commands, ToStandardOutput) {
  const Outcome r = run({"--export", app, "-", "--password-file", dir / "pw"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 25);
  EXPECT_NE(r.out.find("Artist Application"), std::string::npos);
  EXPECT_NE(r.out.find("Zeb"), std::string::npos);
}

// Standard output gets the colours that the program itself would draw in on
// this terminal: its terminfo entry, COLORTERM and VORNAPP_COLOURS.
TEST_F(Commands, ToStandardOutputInTheTerminalsColourMode) {
  struct Case {
    const char* term;
    const char* colorTerm;
    const char* override;
    const char* sgr;  // a code that only this mode writes
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, nullptr, "38;5;"},
      {"xterm", nullptr, nullptr, ";9"},
      {"xterm", "truecolor", nullptr, "38;2;"},
      {"xterm", nullptr, "256", "38;5;"},
      {"xterm-256color", "truecolor", "16", ";9"},
  };
  const char* saved[3];
  const char* names[3] = {"TERM", "COLORTERM", "VORNAPP_COLOURS"};
  std::string keep[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = std::getenv(names[i]);
    if (saved[i] != nullptr) keep[i] = saved[i];
  }
  for (const Case& c : cases) {
    const char* values[3] = {c.term, c.colorTerm, c.override};
    for (int i = 0; i < 3; ++i) {
      if (values[i] != nullptr) setenv(names[i], values[i], 1);
      else unsetenv(names[i]);
    }
    const Outcome r = run({"--export", app, "-", "--password-file", dir / "pw"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.sgr), std::string::npos) << c.term << " " << (c.colorTerm ? c.colorTerm : "-") << " "
                                                     << (c.override ? c.override : "-");
    for (const char* other : {"38;5;", "38;2;"}) {
      if (std::string(other) != c.sgr) {
        EXPECT_EQ(r.out.find(other), std::string::npos) << c.term << " " << other;
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i] != nullptr) setenv(names[i], keep[i].c_str(), 1);
    else unsetenv(names[i]);
  }
}

TEST_F(Commands, WrongOrMissingPasswordWritesNothing) {
  const std::set<std::string> before = files();
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"--export", app, dir / "x.bin", "--password-file", dir / "pw-wrong"}},
      {{"--export", app, dir / "x.png", "--password-file", dir / "no-such-file"}},
      {{"--export", app, "-", "--password-file", dir / "pw-wrong"}},
      {{"--list", dir.path, "--password-file", dir / "pw-wrong"}},
      {{"--export", app, dir / "x.bin"}},  // no terminal to ask on
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.args[3];
    EXPECT_EQ(r.out, "");
    expectOneLine(r);
    EXPECT_EQ(r.err.find("NOTTHEPASSWORD"), std::string::npos);
    EXPECT_EQ(r.err.find(settings.viewingPassword), std::string::npos);
  }
  EXPECT_EQ(files(), before);
}

TEST_F(Commands, ThreeTriesOnTheTerminal) {
  terminal.entries = {"TYPED-ONE", "TYPED TWO", "typed3", lower(settings.viewingPassword)};
  Outcome r = run({"--export", app, dir / "x.bin"});
  EXPECT_EQ(r.code, 1);
  expectOneLine(r);
  EXPECT_EQ(terminal.prompts, std::vector<std::string>(3, "Viewing password: "));
  EXPECT_EQ(terminal.told, std::vector<std::string>(2, "--- NOT VALID ---"));
  EXPECT_FALSE(exists(dir / "x.bin"));
  for (const char* typed : {"TYPED", "typed"}) EXPECT_EQ(r.err.find(typed), std::string::npos) << "what was typed never shows";

  // The fourth entry, right in lower case, on a fresh run's first try.
  terminal.prompts.clear();
  r = run({"--export", app, dir / "x.bin"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(terminal.prompts.size(), 1u);
  EXPECT_TRUE(exists(dir / "x.bin"));

  // Abandoned (Ctrl-C, end of input): no further question.
  terminal.entries = {"bad", std::nullopt, "x"};
  terminal.prompts.clear();
  r = run({"--export", app, dir / "y.bin"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(terminal.prompts.size(), 2u);
  EXPECT_FALSE(exists(dir / "y.bin"));
}

TEST_F(Commands, ThePasswordComparesWhole) {
  const std::string pw = settings.viewingPassword;
  EXPECT_TRUE(isViewingPassword(pw, settings));
  EXPECT_TRUE(isViewingPassword(lower(pw), settings));
  EXPECT_FALSE(isViewingPassword(pw + "X", settings));
  EXPECT_FALSE(isViewingPassword(pw.substr(1), settings));
  EXPECT_FALSE(isViewingPassword(" " + pw, settings));
  EXPECT_FALSE(isViewingPassword("", settings));
}

TEST_F(Commands, ThePasswordIsTypedAsUtf8AndComparedAsCp437) {
  Settings s = settings;
  s.viewingPassword = "GR\x9a" "N";  // GRÜN in CP437
  EXPECT_TRUE(isViewingPassword("gr\xc3\x9cn", s));   // typed grÜn
  EXPECT_FALSE(isViewingPassword("gr\xc3\xbcn", s));  // grün: the editor leaves ü as it is
  EXPECT_FALSE(isViewingPassword("GR\x9a" "N", s));    // the raw CP437 bytes are no UTF-8
  EXPECT_FALSE(isViewingPassword("GR\xe2\x82\xac", s));  // a character CP437 lacks
}

TEST_F(Commands, RefusedOutputsWriteNothing) {
  writeBytes(dir / "old.bin", "old");
  ::chmod((dir / "old.bin").c_str(), 0644);
  ScratchDir locked;
  ::chmod(locked.path.c_str(), 0500);
  const std::set<std::string> before = files();
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--export", app, dir / "x.txt"}, "unknown kind"},
      {{"--export", app, dir / "x"}, "unknown kind"},
      {{"--export", app, dir / "old.bin"}, "exists already"},
      {{"--export", app, dir / "nodir/x.bin"}, "cannot write"},
      {{"--export", app, dir / "x.bin", "--scale", "2"}, "--scale"},
      {{"--export", app, dir / "x.png", "--scale", "9"}, "--scale"},
      {{"--export", app}, "usage"},
      {{"--export", app, dir / "x.bin", "--bogus"}, "--bogus"},
      {{"--export", dir / "MISSING.VAF", dir / "x.bin", "--password-file", dir / "pw"}, "No such file"},
      {{"--export", dir / "pw", dir / "x.bin", "--password-file", dir / "pw"}, "it ends after"},
      {{"--export-picture", "nosuch", dir / "x.bin"}, "no picture named"},
      {{"--export-picture", "main"}, "usage"},
      {{"--list", dir / "nodir"}, "No such file"},
      {{"--list", app}, "Not a directory"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.says;
    expectOneLine(r);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(terminal.prompts.empty()) << c.says << ": refused before the password is asked";
  }
  if (::geteuid() != 0) {  // root writes anywhere
    const Outcome r = run({"--export", app, locked / "x.bin", "--password-file", dir / "pw"});
    EXPECT_EQ(r.code, 2);
    expectOneLine(r);
  }
  ::chmod(locked.path.c_str(), 0700);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(readWholeFile(dir / "old.bin"), "old");

  // --force replaces it, safely and whole.
  const Outcome r = run({"--export", app, dir / "old.bin", "--force", "--password-file", dir / "pw"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readWholeFile(dir / "old.bin").size(), 4129u);
  EXPECT_EQ(files(), before);
  // A directory is never replaced.
  ::mkdir((dir / "sub.bin").c_str(), 0700);
  EXPECT_EQ(run({"--export", app, dir / "sub.bin", "--force", "--password-file", dir / "pw"}).code, 2);
}

// Any name the file system takes is written, the longest too: the
// temporary name beside it must not be longer than the system allows.
TEST_F(Commands, TheLongestFileNameIsWritten) {
  for (bool replace : {false, true}) {
    const std::string name = std::string(251, replace ? 'r' : 'n') + ".bin";  // 255 bytes
    std::vector<std::string> args = {"--export", app, dir / name, "--password-file", dir / "pw"};
    if (replace) {
      writeBytes(dir / name, "old");
      args.push_back("--force");
    }
    const Outcome r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readWholeFile(dir / name).size(), 4129u);
  }
  std::set<std::string> names;
  for (const std::string& f : files())
    if (f.find(".bin") != std::string::npos) names.insert(f.substr(0, 1) + std::to_string(f.size()));
  EXPECT_EQ(names, (std::set<std::string>{"n255", "r255"})) << "no temporary file is left";
}

TEST_F(Commands, StamplessApplicationTakesTheFilesDate) {
  std::string bytes = readWholeFile(app);
  for (int i = 0; i < 10; ++i) bytes[62 + cellOffset(48 + i, 5)] = ' ';
  writeBytes(dir / "NOSTAMP.VAF", bytes);
  setenv("TZ", "UTC", 1);
  tzset();
  const utimbuf times{739368000, 739368000};  // 6 June 1993
  ASSERT_EQ(::utime((dir / "NOSTAMP.VAF").c_str(), &times), 0);
  const Outcome r = run({"--export", dir / "NOSTAMP.VAF", dir / "n.ans", "--password-file", dir / "pw"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string ans = readWholeFile(dir / "n.ans");
  EXPECT_EQ(ans.substr(ans.size() - 128 + 82, 8), "19930606");
  unsetenv("TZ");
  tzset();
}

// A directory as a board keeps it: files of every kind, and door folders.
TEST_F(Commands, ListsApplicationsNewestFirst) {
  saveArtistApplication(dir.path, "Kim", "kim");
  ::mkdir((dir / "ALIAS").c_str(), 0700);
  ::mkdir((dir / "ALIAS/DEEPER").c_str(), 0700);
  saveArtistApplication(dir / "ALIAS", "Door Guy", "door");
  saveArtistApplication(dir / "ALIAS/DEEPER", "Too Deep", "deep");
  const std::string good = readWholeFile(app);
  writeBytes(dir / "SHORT.VAF", good.substr(0, 1000));
  writeBytes(dir / "LONG.vaf", good + "extra");
  writeBytes(dir / "FOREIGN.VAF", std::string(4062, 'x'));
  writeBytes(dir / "EVIL\x1b[2J.VAF", std::string(10, '\x1b'));
  writeBytes(dir / "notes.txt", good);
  ::mkfifo((dir / "PIPE.VAF").c_str(), 0600);
  ASSERT_EQ(::symlink("nowhere", (dir / "GONE.VAF").c_str()), 0);
  const timespec oldest[2] = {{700000000, 0}, {700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "GONE.VAF").c_str(), oldest, AT_SYMLINK_NOFOLLOW), 0);
  // Modification times: JOE oldest, then SHORT ... KIM newest.
  const std::vector<std::string> order = {"JOE.VAF", "SHORT.VAF", "LONG.vaf", "FOREIGN.VAF",
                                          "EVIL\x1b[2J.VAF", "PIPE.VAF", "ALIAS/DOOR.VAF", "KIM.VAF"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    const utimbuf t{static_cast<std::time_t>(800000000 + i * 1000), static_cast<std::time_t>(800000000 + i * 1000)};
    ASSERT_EQ(::utime((dir / order[i]).c_str(), &t), 0) << order[i];
  }

  const Outcome r = run({"--list", dir.path, "--password-file", dir / "pw"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines;
  std::stringstream in(r.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 11u) << r.out;
  EXPECT_EQ(lines.back().rfind("GONE.VAF ", 0), 0u) << "a dangling link: its own time, the oldest";
  EXPECT_NE(lines.back().find("a symbolic link, not followed"), std::string::npos);
  EXPECT_EQ(lines[0].rfind("Name", 0), 0u);
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
      {"ALIAS/DEEPER/DEEP.VAF", {"artist", "Too Deep", "ok"}},  // saved just now: the newest
      {"KIM.VAF", {"artist", "Kim", "03-07-1993", "09:05", "ok"}},
      {"ALIAS/DOOR.VAF", {"ALIAS", "artist", "Door Guy", "03-07-1993", "ok"}},
      {"PIPE.VAF", {"not a regular file"}},
      {"EVIL\\x1b[2J.VAF", {"short: 10 of 4062 bytes"}},
      {"FOREIGN.VAF", {"not an application file"}},
      {"LONG.vaf", {"artist", "Zeb", "long: 4067 bytes, 4062 expected"}},
      {"SHORT.VAF", {"short: 1000 of 4062 bytes"}},
      {"JOE.VAF", {"artist", "Zeb", "03-07-1993", "09:05", "  ok"}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& line = lines[i + 1];
    EXPECT_EQ(line.rfind(rows[i].first + " ", 0), 0u) << line;
    for (const std::string& part : rows[i].second) EXPECT_NE(line.find(part), std::string::npos) << line << " / " << part;
  }
  EXPECT_EQ(r.out.find("notes"), std::string::npos);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "a file name cannot reach the terminal raw";

  ScratchDir empty;
  const Outcome none = run({"--list", empty.path, "--password-file", dir / "pw"});
  EXPECT_EQ(none.code, 0);
  EXPECT_NE(none.out.find("No application files"), std::string::npos);
}

// A link is named, never followed: not to a file, not to a folder.
TEST_F(Commands, ListedLinksAreNamedNotFollowed) {
  ScratchDir board, elsewhere;
  saveArtistApplication(elsewhere.path, "Outside", "out");
  ASSERT_EQ(::symlink("LOOP.VAF", (board / "LOOP.VAF").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (board / "GONE.VAF").c_str()), 0);
  ASSERT_EQ(::symlink((elsewhere / "OUT.VAF").c_str(), (board / "OUT.VAF").c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.path.c_str(), (board / "FOLDER").c_str()), 0);
  const Outcome r = run({"--list", board.path, "--password-file", dir / "pw"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::map<std::string, std::string> check;
  std::stringstream in(r.out);
  for (std::string l; std::getline(in, l);) check[l.substr(0, l.find(' '))] = l;
  EXPECT_EQ(check.size(), 4u) << r.out;  // the heads and three links
  for (const char* link : {"LOOP.VAF", "GONE.VAF", "OUT.VAF"})
    EXPECT_NE(check[link].find("a symbolic link, not followed"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Outside"), std::string::npos) << r.out;
}

// More files than the list keeps, the newest dated a day ahead and found
// last in the folder's order: the newest are listed, the rest counted.
TEST_F(Commands, ListKeepsTheNewestOfMoreThanItShows) {
  ScratchDir board;
  const std::time_t now = std::time(nullptr);
  for (int i = 0; i < 10005; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%05d.VAF", i);
    writeBytes(board / name, "x");
    const std::time_t t = i == 10004 ? now + 86400 : 900000000 + i;
    const utimbuf when{t, t};
    ASSERT_EQ(::utime((board / name).c_str(), &when), 0);
  }
  const Outcome r = run({"--list", board.path, "--password-file", dir / "pw"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines;
  std::stringstream in(r.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 10002u);  // the heads, 10000 files, the count
  EXPECT_EQ(lines[1].rfind("A10004.VAF ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("A10003.VAF ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[10000].rfind("A00005.VAF ", 0), 0u) << lines[10000];
  EXPECT_EQ(lines.back(), "5 older application files are not listed (the newest 10000 are).");
}

// A board root two levels above the door's files: every file with its
// path below the root.
TEST_F(Commands, ListsFromABoardRootTwoLevelsUp) {
  ScratchDir root;
  for (const char* d : {"doors", "doors/vornapp", "doors/vornapp/JOE", "doors/vornapp/KIM"})
    ASSERT_EQ(::mkdir((root / d).c_str(), 0755), 0);
  saveArtistApplication(root / "doors/vornapp/JOE", "Joe", "joe");
  saveArtistApplication(root / "doors/vornapp/KIM", "Kim", "kim");
  const utimbuf older{800000000, 800000000};
  ASSERT_EQ(::utime((root / "doors/vornapp/JOE/JOE.VAF").c_str(), &older), 0);
  const Outcome r = run({"--list", root.path, "--password-file", dir / "pw"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines;
  std::stringstream in(r.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[1].rfind("doors/vornapp/KIM/KIM.VAF  KIM    artist   Kim ", 0), 0u) << r.out;
  EXPECT_EQ(lines[2].rfind("doors/vornapp/JOE/JOE.VAF  JOE    artist   Joe ", 0), 0u) << r.out;
  EXPECT_NE(lines[2].find("ok"), std::string::npos) << r.out;
}

// File names come from whoever put files on the board: no C1 control (a
// terminal takes U+009B as CSI) and no byte the locale cannot show reaches
// the terminal; letters of the locale's encoding do.
TEST_F(Commands, ListedNamesCarryNoControlsOfAnyKind) {
  ScratchDir board;
  const std::string good = readWholeFile(app);
  const std::string c1 = "C1\xc2\x9b" "2J.VAF", raw = "RAW\x9b" "2J.VAF", latin = "M\xc3\xbc" "LLER.VAF";
  for (const std::string& n : {c1, raw, latin}) writeBytes(board / n, good);
  struct Case {
    const char* locale;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"C.UTF-8", {"C1\\xc2\\x9b2J.VAF", "RAW\\x9b2J.VAF", "M\xc3\xbc" "LLER.VAF"}},
      {"C", {"C1\\xc2\\x9b2J.VAF", "RAW\\x9b2J.VAF", "M\\xc3\\xbcLLER.VAF"}},
  };
  const char* before = std::getenv("LC_ALL");
  const std::string saved = before ? before : "";
  for (const Case& k : cases) {
    ::setenv("LC_ALL", k.locale, 1);
    const Outcome r = run({"--list", board.path, "--password-file", dir / "pw"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& s : k.shown) EXPECT_NE(r.out.find(s + " "), std::string::npos) << k.locale << "\n" << r.out;
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << k.locale;
    EXPECT_EQ(r.out.find('\x9b'), std::string::npos) << k.locale;
  }
  if (before) ::setenv("LC_ALL", saved.c_str(), 1);
  else ::unsetenv("LC_ALL");
}

TEST_F(Commands, ListsAndExportsEveryPicture) {
  const Outcome list = run({"--export-picture"});
  ASSERT_EQ(list.code, 0);
  std::vector<std::string> names;
  std::stringstream in(list.out);
  for (std::string l; std::getline(in, l);) names.push_back(l.substr(0, l.find(' ')));
  EXPECT_EQ(names, (std::vector<std::string>{"main", "personal_form", "site_form", "member_list", "board_roster",
                                             "credits", "gallery1", "gallery2", "gallery3", "gallery4", "gallery5",
                                             "gallery6", "gallery7"}));
  EXPECT_TRUE(terminal.prompts.empty()) << "the pictures need no password";
  for (const pictures::PictureRecord& p : pictures::all()) {
    const std::string name(p.name);
    for (const char* ext : {".bin", ".ans", ".png"})
      EXPECT_EQ(run({"--export-picture", name, dir / (name + ext)}).code, 0) << name << ext;
    const std::string bin = readWholeFile(dir / (name + ".bin"));
    ASSERT_EQ(bin.size(), 4129u) << name;
    const ScreenImage& img = p.image();
    EXPECT_EQ(bin.substr(0, 4000), std::string(img.bytes.begin(), img.bytes.end())) << name;
    const std::string sauce = bin.substr(4001);
    EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
    EXPECT_EQ(sauce.substr(7, 35), std::string(p.title) + std::string(35 - p.title.size(), ' ')) << name;
    EXPECT_EQ(sauce.substr(42, 20), std::string(p.author) + std::string(20 - p.author.size(), ' ')) << name;
    EXPECT_EQ(sauce.substr(62, 20), std::string(p.group) + std::string(20 - p.group.size(), ' ')) << name;
    // The artist comes from the picture file's own SAUCE record.
    EXPECT_NE(sauce.substr(42, 20), std::string(20, ' ')) << name << ": its record names its artist";
    EXPECT_EQ(p.group, "VORN") << name;
    const std::string ans = readWholeFile(dir / (name + ".ans"));
    EXPECT_EQ(ans.substr(ans.size() - 128 + 42, 20), sauce.substr(42, 20)) << name;
    EXPECT_EQ(decodePng(readWholeFile(dir / (name + ".png"))).height, 400) << name;
  }
}

// The first byte a terminal could take as a control (C0 but the line end,
// DEL, C1 raw or as UTF-8), or npos.
std::size_t firstControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7f || (b >= 0x80 && b <= 0x9f)) return i;
    if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return i;
  }
  return std::string::npos;
}

// Every report that names a file shows the name escaped: an ESC, an OSC or
// a C1 byte in a name never reaches the terminal.
TEST_F(Commands, ReportsShowNamesWithoutControlBytes) {
  const std::string evil = "\x1b]0;PWN\x07\xc2\x9b\x9b";
  writeBytes(dir / ("old" + evil + ".bin"), "old");
  ScratchDir empty;
  const std::string emptyEvil = empty / evil;
  ASSERT_EQ(::mkdir(emptyEvil.c_str(), 0700), 0);
  const std::string pw = dir / "pw";
  const std::vector<std::vector<std::string>> commands = {
      {"--export", dir / ("missing" + evil + ".VAF"), dir / "o.ans", "--password-file", pw},
      {"--export", app, dir / ("old" + evil + ".bin")},
      {"--export", app, dir / ("x" + evil + ".txt")},
      {"--export", app, dir / ("nodir" + evil + "/x.bin")},
      {"--export", app, dir / "o.bin", "--password-file", dir / ("pw" + evil)},
      {"--export-picture", "x" + evil, dir / "x.bin"},
      {"--list", dir / ("nodir" + evil), "--password-file", pw},
      {"--list", emptyEvil, "--password-file", pw},
      {"--export", app, dir / "x.png", "--scale", evil},
      {"--export", app, dir / "x.png", "--" + evil},
  };
  const char* before = std::getenv("LC_ALL");
  const std::string saved = before ? before : "";
  ::setenv("LC_ALL", "C.UTF-8", 1);
  for (const auto& args : commands) {
    const Outcome r = run(args);
    SCOPED_TRACE(args[1]);
    EXPECT_FALSE(r.err.empty() && r.out.empty());
    EXPECT_EQ(firstControl(r.err), std::string::npos) << r.err;
    EXPECT_EQ(firstControl(r.out), std::string::npos) << r.out;
    EXPECT_NE((r.err + r.out).find("\\x1b]0;PWN\\x07\\xc2\\x9b\\x9b"), std::string::npos) << r.err << r.out;
  }
  if (before) ::setenv("LC_ALL", saved.c_str(), 1);
  else ::unsetenv("LC_ALL");
}

// A password file that is a FIFO nobody writes is refused at once.
TEST_F(Commands, APasswordFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = dir / "pw-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<Outcome> done =
      std::async(std::launch::async, [&] { return run({"--export", app, dir / "o.bin", "--password-file", fifo}); });
  const bool answered = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!answered) {
    const int w = ::open(fifo.c_str(), O_WRONLY);  // let the blocked open go
    if (w >= 0) ::close(w);
  }
  ASSERT_TRUE(answered) << "the command waited on the FIFO";
  const Outcome r = done.get();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vornapp: password file " + fifo + ": not a regular file\n");
  EXPECT_FALSE(exists(dir / "o.bin"));
  const Outcome folder = run({"--export", app, dir / "o.bin", "--password-file", dir.path});
  EXPECT_EQ(folder.code, 1);
  EXPECT_NE(folder.err.find(std::strerror(EISDIR)), std::string::npos) << folder.err;
}

// The export writes through the file layer: a step that fails there is
// refused in one line, and leaves neither OUT nor a temporary file.
TEST_F(Commands, AFailedWriteStepLeavesNothing) {
  struct Failing : ForwardingLayer {
    std::string step;
    long write(int fd, const void* d, std::size_t n) override {
      return step == "write" ? -ENOSPC : ForwardingLayer::write(fd, d, n);
    }
    int flush(int fd) override { return step == "flush" ? -EIO : ForwardingLayer::flush(fd); }
    int rename(int at, const std::string& a, const std::string& b, bool replace) override {
      return step == "rename" ? -EXDEV : ForwardingLayer::rename(at, a, b, replace);
    }
  };
  const std::set<std::string> before = files();
  for (const auto& [step, says] : std::vector<std::pair<std::string, int>>{{"write", ENOSPC}, {"flush", EIO}, {"rename", EXDEV}}) {
    Failing layer;
    layer.step = step;
    const Outcome r = run({"--export", app, dir / "o.ans", "--password-file", dir / "pw"}, &layer);
    EXPECT_EQ(r.code, 2) << step;
    EXPECT_EQ(r.err, "vornapp: " + (dir / "o.ans") + ": " + std::strerror(says) + "\n") << step;
    EXPECT_EQ(files(), before) << step;
  }
}

// A door keeps each caller's files in a folder named after the alias; the
// listing shows whose they are.
TEST_F(Commands, ListShowsTheAliasOfEachCallersFolder) {
  ScratchDir board;
  const std::string good = readWholeFile(app);
  const std::string evil = callerFolderName("\x1b]0;PWN\x07");
  for (const std::string& folder : {std::string("Zeb~20Quarrow"), evil, std::string("Joe"), std::string("my files")}) {
    ASSERT_EQ(::mkdir((board / folder).c_str(), 0700), 0);
    writeBytes(board / (folder + "/JOE.VAF"), good);
  }
  writeBytes(board / "TOP.VAF", good);
  const Outcome r = run({"--list", board.path, "--password-file", dir / "pw"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::map<std::string, std::string> rows;
  std::stringstream in(r.out);
  for (std::string l; std::getline(in, l);) rows[l.substr(0, l.find("  "))] = l;
  EXPECT_NE(rows["Name"].find("Alias"), std::string::npos) << r.out;
  const std::pair<std::string, std::string> want[] = {
      {"Zeb~20Quarrow/JOE.VAF", "Zeb Quarrow"},
      {evil + "/JOE.VAF", "\\x1b]0;PWN\\x07"},
      {"Joe/JOE.VAF", "Joe"},
      {"my files/JOE.VAF", "-"},
      {"TOP.VAF", "-"},
  };
  for (const auto& [name, alias] : want) {
    ASSERT_TRUE(rows.count(name)) << name << "\n" << r.out;
    const std::string& line = rows[name];
    const std::size_t at = line.find_first_not_of(' ', name.size());
    EXPECT_EQ(line.substr(at, alias.size() + 1), alias + " ") << line;
  }
  EXPECT_EQ(firstControl(r.out), std::string::npos);
}

}  // namespace
}  // namespace vorn
