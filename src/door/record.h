// The door's record for the sysop: one line for every save and for the end
// of every call on standard error (boards log a door's standard error) and,
// with --log, appended to a file; with --notify, a program run after each
// save.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vorn {

class SysopRecord {
 public:
  SysopRecord() = default;
  ~SysopRecord();
  SysopRecord(const SysopRecord&) = delete;
  SysopRecord& operator=(const SysopRecord&) = delete;

  // Opens the log file to append to (created 0640); the line for standard
  // error when it cannot.
  std::optional<std::string> openLog(const std::string& path);
  // Who is calling: the node (-1 unknown) and the alias (nothing without a
  // drop file).
  void setCaller(int node, std::optional<std::string> alias);
  // The program to run after each save, and how long it may take before it
  // is killed.
  void setNotify(std::string program, int limitMs = kNotifyLimitMs);
  // Lines for standard error wait until release(): that is the caller's
  // own screen on some boards, and a line there would garble the page.
  void holdStandardError(bool hold) { hold_ = hold; }

  // One line: the time, the node, the alias, and what happened.
  void note(const std::string& what);
  // A saved file: its line, then the notify program.
  void saved(const std::string& shown, const std::string& path);
  // The line as note writes it (without the line end).
  std::string lineFor(const std::string& what) const;

  // Waits for the notify programs still running, each until its limit,
  // and notes how each ended.
  void waitForNotify() { reap(true); }
  // Waits as waitForNotify, then writes the lines held back.
  void release();

  static constexpr int kNotifyLimitMs = 30000;

 private:
  struct Running {
    pid_t pid;
    long long deadlineNs;
  };
  void writeLine(const std::string& line);
  void spawnNotify(const std::string& path);
  // Notes how the programs that ended have ended; with wait, waits for
  // each until its limit and kills it there.
  void reap(bool wait);

  int logFd_ = -1;
  int node_ = -1;
  std::optional<std::string> alias_;
  std::string notify_;
  int notifyLimitMs_ = kNotifyLimitMs;
  bool hold_ = false;
  std::string held_;
  std::vector<Running> running_;
};

}  // namespace vorn
