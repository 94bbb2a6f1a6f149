// The look before a call at the caller's folder: what would stand in the
// first save's way, told as what it is (a folder that is there and takes
// no file is not one that "cannot be created").
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "door/caller_folder.h"

namespace vorn {
namespace {

struct Board {
  Board() {
    char tmpl[] = "/tmp/vornapp-folder-XXXXXX";
    path = mkdtemp(tmpl);
    chmod(path.c_str(), 0755);
  }
  ~Board() { std::system(("chmod -R u+rwx '" + path + "'; rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// What callerFolderTrouble says, as a user who owns none of the board's
// folders (root passes every permission check, so a test run as root asks
// from a child running as nobody).
std::string troubleAsAnotherUser(const std::string& dir, const std::string& folder) {
  if (geteuid() != 0) return callerFolderTrouble(dir, folder);
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const std::string said = callerFolderTrouble(dir, folder);
    (void)!write(report[1], said.data(), said.size());
    _exit(0);
  }
  close(report[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? got : "the child failed";
}

TEST(DoorCallerFolder, TroubleSaysWhatStandsInTheWay) {
  Board b;
  const std::string d = b.path;
  mkdir((d + "/open").c_str(), 0777);
  chmod((d + "/open").c_str(), 0777);
  mkdir((d + "/open/Joe").c_str(), 0777);
  chmod((d + "/open/Joe").c_str(), 0777);
  mkdir((d + "/shut").c_str(), 0555);
  mkdir((d + "/kept").c_str(), 0777);
  chmod((d + "/kept").c_str(), 0777);
  mkdir((d + "/kept/Joe").c_str(), 0555);  // there already, and takes no file
  mkdir((d + "/file").c_str(), 0777);
  chmod((d + "/file").c_str(), 0777);
  std::ofstream(d + "/file/Joe") << "in the way";
  struct Case {
    std::string dir, folder, says;
  };
  const std::vector<Case> cases = {
      {d + "/open", "Joe", ""},
      {d + "/open", "Ann", ""},
      {d + "/open/new/deeper", "Ann", ""},
      {d + "/kept", "Joe", "vornapp: cannot save in the folder " + d + "/kept/Joe: Permission denied"},
      {d + "/shut", "Joe", "vornapp: cannot create the folder " + d + "/shut/Joe: " + d + "/shut: Permission denied"},
      {d + "/file", "Joe", "vornapp: cannot create the folder " + d + "/file/Joe: something else is in the way"},
      {d + "/file/Joe", "Ann", "vornapp: cannot create the folder " + d + "/file/Joe/Ann: " + d + "/file/Joe is in the way"},
      {d + "/open", std::string(300, 'x'), "vornapp: cannot create the folder " + d + "/open/" + std::string(300, 'x') + ": File name too long"},
  };
  for (const Case& c : cases) EXPECT_EQ(troubleAsAnotherUser(c.dir, c.folder), c.says) << c.dir << " " << c.folder;
}

}  // namespace
}  // namespace vorn
