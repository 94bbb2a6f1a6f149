// The child-process plumbing the end-to-end tests share: starting the
// program, writing to it, reading how it ended, and running a program to
// its end with what it wrote kept (fork, the descriptors set up in the
// child, exec; the parent reads the pipes with poll until both close, then
// reaps).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::e2e {

// In the forked child: runs binary with args; exit code 127 when it cannot.
[[noreturn]] void execProgram(const std::string& binary, const std::vector<std::string>& args);

// The exit code of a wait status; 128 + n after signal n, -1 otherwise.
int exitCodeOf(int waitStatus);

// Kills a program still running and waits for it.
void killAndReap(pid_t pid);

// A program to run to its end. argv[0] is looked for on PATH where it has
// no slash.
struct ChildRun {
  std::vector<std::string> argv;
  bool ownSession = false;     // setsid: no controlling terminal
  bool inputFromNull = false;  // else the test's own standard input
  bool keepOut = true;         // standard output kept, else the test's own
  bool keepErr = true;         // standard error kept, else the test's own
};

struct ChildEnd {
  int status = 0;  // as waitpid gives it
  std::string out, err;
  int code() const { return exitCodeOf(status); }
};

ChildEnd runToEnd(const ChildRun& run);

// Writes all of bytes to a non-blocking descriptor; whenFull runs while the
// other side has no room. Stops at an error.
void writeAll(int fd, std::string_view bytes, const std::function<void()>& whenFull);

}  // namespace vorn::e2e
