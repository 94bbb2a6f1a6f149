// The door's record for the sysop: one line for every save, every refusal
// and the end of every call, never where the caller could read it. It
// goes to one place: appended to the --log file (a regular file, each line
// one write(2), so that doors on many nodes never mix their lines; a line
// the disk cut short is ended before the next one), to standard error
// with --log - (for a board that logs it), or else to the system log, as
// syslog(3) sends it (a datagram "<13>TIME vornapp[PID]: LINE" on
// /dev/log, facility user, level notice). A line that finds the file
// ending inside a line (cut short by the disk, in this door or another)
// starts on a line of its own. A log that cannot be written is said once
// in the system log and in the record's next line. With
// --notify, a program is run after each save, with only standard input,
// output and error open (on /dev/null); one that has ended is reaped at
// the next line of the record.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace vorn {

class SysopRecord {
 public:
  SysopRecord() = default;
  ~SysopRecord();
  SysopRecord(const SysopRecord&) = delete;
  SysopRecord& operator=(const SysopRecord&) = delete;

  // Opens the log file to append to (created 0640); the line for the
  // refusal when it cannot, or when it is no regular file (a FIFO, a
  // device, a folder): nothing is opened in a way that waits.
  std::optional<std::string> openLog(const std::string& path);
  // The log file's descriptor, -1 where there is none.
  int logDescriptor() const { return logFd_; }
  // The record on standard error (--log -).
  void useStandardError() { sink_ = Sink::StandardError; }
  // Where the system log listens (a Unix datagram socket); /dev/log unless
  // changed, as the tests do.
  void setSystemLogSocket(std::string path) { systemLog_ = std::move(path); }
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
  // A line as it stands (a refusal at the start, "vornapp: " first).
  void line(const std::string& text);
  // A program's report (lines ending in LF), each line as it stands.
  void report(const std::string& text);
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
    struct End {
      std::mutex lock;
      bool done = false;  // reaped, with its status
      int status = 0;
    };
    pid_t pid;
    long long deadlineNs;
    std::shared_ptr<End> end;
    std::thread waiter;
  };
  enum class Sink { SystemLog, File, StandardError };
  void writeLine(const std::string& line);
  void writeToFile(const std::string& line);
  // The log file ends without a line end: a line cut short, ours or
  // another door's (a log opened write-only does not say).
  bool endsInsideALine() const;
  void sendToSystemLog(const std::string& line);
  void spawnNotify(const std::string& path);
  // Notes how the programs that ended have ended; with wait, waits for
  // each until its limit and kills it there.
  void reap(bool wait);

  Sink sink_ = Sink::SystemLog;
  std::string systemLog_ = "/dev/log";
  int logFd_ = -1;
  std::string logPath_;
  bool torn_ = false;           // the last line reached the file cut short
  std::string logTrouble_;      // a failed write, for the next line that goes in
  bool troubleReported_ = false;
  int node_ = -1;
  std::optional<std::string> alias_;
  std::string notify_;
  int notifyLimitMs_ = kNotifyLimitMs;
  bool hold_ = false;
  std::string held_;
  std::vector<Running> running_;
};

}  // namespace vorn
