// The door's record for the sysop: the log file and the notify program.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "door/record.h"
#include "support/system_log_listener.h"
#include "support/temp_folder.h"

namespace vorn {
namespace {

struct Folder : TempFolder {
  std::string script(const std::string& name, const std::string& body) const {
    const std::string p = path + "/" + name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    chmod(p.c_str(), 0755);
    return p;
  }
};

TEST(DoorRecord, LinesAreAppendedToALogCreated0640) {
  Folder f;
  const std::string log = f.path + "/door.log";
  std::ofstream(log) << "older line\n";
  chmod(log.c_str(), 0600);
  SysopRecord r;
  ASSERT_FALSE(r.openLog(log));
  r.setCaller(4, std::string("Zeb\x1b]0;x\x07"));
  r.note("call ended by quit");
  const std::string text = f.read("door.log");
  ASSERT_EQ(text.rfind("older line\nvornapp: ", 0), 0u) << text;
  EXPECT_NE(text.find(" node 4 \"Zeb\\x1b]0;x\\x07\": call ended by quit\n"), std::string::npos) << text;

  SysopRecord fresh;
  const mode_t old = umask(0);
  ASSERT_FALSE(fresh.openLog(f.path + "/new.log"));
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat((f.path + "/new.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(fresh.openLog(f.path + "/missing/x.log").has_value());
}

TEST(DoorRecord, AHangingNotifyProgramIsStoppedAtItsLimit) {
  Folder f;
  const std::string prog = f.script("hang.sh", "sleep 30 &\necho $! > \"$(dirname \"$0\")/sleep.pid\"\nwait\n");
  SysopRecord r;
  ASSERT_FALSE(r.openLog(f.path + "/log"));
  r.setCaller(1, std::string("Joe"));
  r.setNotify(prog, 300);
  const auto start = std::chrono::steady_clock::now();
  r.saved("JOE.VAF", f.path + "/Joe/JOE.VAF");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << "the door goes on at once";
  r.release();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_NE(f.read("log").find("notify " + prog + " was stopped after 300 ms\n"), std::string::npos) << f.read("log");
  // The program's own children went with it.
  const int sleeper = std::atoi(f.read("sleep.pid").c_str());
  ASSERT_GT(sleeper, 0);
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string pid, name, state;
    gone = !(stat >> pid >> name >> state) || state == "Z";
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone);
}

TEST(DoorRecord, ANotifyProgramThatCannotStartIsLogged) {
  Folder f;
  SysopRecord r;
  ASSERT_FALSE(r.openLog(f.path + "/log"));
  r.setCaller(-1, std::nullopt);
  r.setNotify(f.path + "/no-such-program");
  r.saved("A.VAF", "A.VAF");
  r.release();
  const std::string log = f.read("log");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_NE(log.find("node - (no drop file): saved A.VAF at " + std::string(cwd) + "/A.VAF\n"), std::string::npos) << log;
  EXPECT_NE(log.find("could not start: No such file or directory\n"), std::string::npos) << log;
}

using testing::SystemLogListener;

TEST(DoorRecord, WithoutALogTheLinesGoToTheSystemLog) {
  Folder f;
  SystemLogListener log(f.path + "/log.sock");
  SysopRecord r;
  r.setSystemLogSocket(log.path);
  r.setCaller(4, std::string("Zeb\x1b]0;x\x07"));
  r.note("call ended by quit");
  r.line("vornapp: drop file D, line 9: the minutes left is not a number");
  const std::vector<std::string> got = log.messages();
  ASSERT_EQ(got.size(), 2u);
  // As syslog(3) sends it: facility user, level notice, the identity vornapp.
  const std::string tag = " vornapp[" + std::to_string(getpid()) + "]: ";
  EXPECT_EQ(got[0].rfind("<13>", 0), 0u) << got[0];
  EXPECT_TRUE(got[0].ends_with(tag + "node 4 \"Zeb\\x1b]0;x\\x07\": call ended by quit")) << got[0];
  EXPECT_TRUE(got[1].ends_with(tag + "drop file D, line 9: the minutes left is not a number")) << got[1];
}

// A log that is no regular file is refused at once, without waiting for a
// reader: a FIFO nobody reads, a device, a folder.
TEST(DoorRecord, ALogThatIsNoRegularFileIsRefused) {
  Folder f;
  const std::string fifo = f.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path, says;
  };
  for (const Case& c : {Case{fifo, "not a regular file"}, Case{"/dev/null", "not a regular file"},
                        Case{f.path, "Is a directory"}}) {
    SysopRecord r;
    const auto start = std::chrono::steady_clock::now();
    const auto e = r.openLog(c.path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_TRUE(e.has_value()) << c.path;
    EXPECT_EQ(*e, "vornapp: cannot open the log " + c.path + ": " + c.says);
    EXPECT_EQ(r.logDescriptor(), -1);
  }
}

// A line the disk cut short (here a file size limit) never runs into the
// next one, the loss is said in the log once it takes lines again, and
// once in the system log.
TEST(DoorRecord, ALineCutShortEndsBeforeTheNextAndIsReported) {
  Folder f;
  SystemLogListener sys(f.path + "/log.sock");
  const std::string path = f.path + "/door.log";
  std::ofstream(path) << "older line\n";
  SysopRecord r;
  r.setSystemLogSocket(sys.path);
  ASSERT_FALSE(r.openLog(path));
  r.setCaller(3, std::string("Joe"));
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit was{};
  getrlimit(RLIMIT_FSIZE, &was);
  rlimit small = was;
  small.rlim_cur = 40;
  setrlimit(RLIMIT_FSIZE, &small);
  r.note("saved JOE.VAF at /srv/vornapp/Joe/JOE.VAF");  // cut at 40 bytes
  r.note("saved ANN.VAF at /srv/vornapp/Joe/ANN.VAF");  // nothing fits
  setrlimit(RLIMIT_FSIZE, &was);
  sigaction(SIGXFSZ, &old, nullptr);
  r.note("call ended by quit");
  const std::string text = f.read("door.log");
  ASSERT_EQ(text.size() >= 40 && text.rfind("older line\nvornapp: ", 0) == 0, true) << text;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u) << text;
  EXPECT_EQ(lines[1].size(), 40u - 11u) << "the cut line, ended" << text;
  EXPECT_TRUE(lines[2].ends_with("node 3 \"Joe\": the log lost a line before this one: only 29 of 85 bytes were written"))
      << text;
  EXPECT_TRUE(lines[3].ends_with("node 3 \"Joe\": call ended by quit")) << text;
  EXPECT_TRUE(text.ends_with("\n"));
  const std::vector<std::string> said = sys.messages();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].ends_with(": cannot write the log " + path + ": only 29 of 85 bytes were written")) << said[0];
}

// Another door's line cut short at the end of the log: the next line
// starts on a line of its own.
TEST(DoorRecord, ALogEndingInsideALineGetsALineEndFirst) {
  Folder f;
  const std::string path = f.path + "/door.log";
  std::ofstream(path) << "vornapp: 2027-01-01 10:00:00 node 1 \"Ann\": saved A";
  SysopRecord r;
  ASSERT_FALSE(r.openLog(path));
  r.setCaller(2, std::string("Joe"));
  r.note("call ended by quit");
  r.note("call ended by quit");
  const std::string text = f.read("door.log");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_TRUE(lines[0].ends_with("saved A")) << text;
  EXPECT_TRUE(lines[1].ends_with("node 2 \"Joe\": call ended by quit")) << text;
  EXPECT_TRUE(lines[2].ends_with("node 2 \"Joe\": call ended by quit")) << text;
}

// The children of this process that have ended and wait to be reaped.
int zombieChildren() {
  int zombies = 0;
  DIR* d = opendir("/proc");
  while (dirent* e = readdir(d)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && state == "Z") ++zombies;
  }
  closedir(d);
  return zombies;
}

// The notify program: the alias as the record shows it (never cut at a
// NUL), only standard input, output and error open, and reaped the moment
// it ends.
TEST(DoorRecord, TheNotifyProgramGetsTheShownAliasAndOnlyItsStandardIo) {
  Folder f;
  const std::string prog = f.script("note.sh", "printf '%s' \"$2\" > \"$(dirname \"$0\")/alias\"\n"
                                               "exec ls -l /proc/self/fd > \"$(dirname \"$0\")/fds\"\n");
  const int stray = open("/dev/null", O_RDONLY);  // no close-on-exec: must not reach the program
  SysopRecord r;
  ASSERT_FALSE(r.openLog(f.path + "/log"));
  r.setCaller(2, std::string("Z\0\xeb", 3));
  r.setNotify(prog);
  r.saved("JOE.VAF", f.path + "/JOE.VAF");
  bool reaped = false;
  for (int i = 0; i < 200 && !reaped; ++i) {
    reaped = !f.read("fds").empty() && zombieChildren() == 0;
    if (!reaped) usleep(10000);
  }
  EXPECT_TRUE(reaped) << "no zombie waits for the end of the call";
  close(stray);
  EXPECT_EQ(f.read("alias"), "Z\\x00\\xeb");
  // ls itself holds one more, the folder it lists.
  std::istringstream fds(f.read("fds"));
  int open = 0;
  for (std::string l; std::getline(fds, l);) {
    if (l.rfind("total", 0) == 0) continue;
    ++open;
    const std::size_t arrow = l.find(" -> ");
    const std::string fd = l.substr(0, arrow).substr(l.substr(0, arrow).rfind(' ') + 1);
    if (fd == "0" || fd == "2") {
      EXPECT_TRUE(l.ends_with("/dev/null")) << l;  // 1 is the script's own file
    }
  }
  EXPECT_EQ(open, 4) << f.read("fds");
  r.release();
  EXPECT_NE(f.read("log").find("notify " + prog + " ended with exit status 0\n"), std::string::npos) << f.read("log");
}

}  // namespace
}  // namespace vorn
