// The door's record for the sysop: the log file and the notify program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "door/record.h"

namespace vorn {
namespace {

struct Folder {
  Folder() {
    char tmpl[] = "/tmp/vornapp-record-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string read(const std::string& name) const {
    std::ifstream in(path + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string script(const std::string& name, const std::string& body) const {
    const std::string p = path + "/" + name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    chmod(p.c_str(), 0755);
    return p;
  }
  std::string path;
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

}  // namespace
}  // namespace vorn
