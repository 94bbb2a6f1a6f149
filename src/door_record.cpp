/*
 * Formats and writes the sysop's lines, and runs the notify program after each save. A line goes
 * to standard error, or to a held buffer while standard error is held, and also to the log when
 * one is open. Started programs wait in a list with deadlines; they are collected without blocking
 * at the next save and with blocking at release. Release must come once the caller's screen is no
 * longer in use, since it writes the held text to standard error.
 */
#include "door_record.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "apply/app_file.h"
#include "platform/files.h"
#include "platform/clock.h"

namespace vorn {

namespace {

std::string shown(const std::string& s) { return visibleName(s, true); }

// 5000 gives "5 s", 1500 gives "1500 ms".
std::string seconds(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

// Release comes before the close because collecting programs can still add notes to the log.
SysopRecord::~SysopRecord() {
  release();
  if (logFd_ >= 0) ::close(logFd_);
}

std::optional<std::string> SysopRecord::openLog(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
  if (fd < 0) return "vornapp: cannot open the log " + shown(path) + ": " + std::strerror(errno);
  // The former log is closed only after the new one has opened, so a failed open leaves it in use.
  if (logFd_ >= 0) ::close(logFd_);
  logFd_ = fd;
  return std::nullopt;
}

// A negative node means none; an alias that is absent reads "(no drop file)", while an empty one
// reads as "".
void SysopRecord::setCaller(int node, std::optional<std::string> alias) {
  node_ = node;
  alias_ = std::move(alias);
}

void SysopRecord::setNotify(std::string program, int limitMs) {
  notify_ = std::move(program);
  notifyLimitMs_ = limitMs;
}

std::string SysopRecord::lineFor(const std::string& what) const {
  char stamp[32] = "";
  const time_t now = ::time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string who = node_ >= 0 ? "node " + std::to_string(node_) : std::string("node -");
  who += alias_ ? " \"" + shown(*alias_) + "\"" : std::string(" (no drop file)");
  return std::string("vornapp: ") + stamp + " " + who + ": " + what;
}

void SysopRecord::note(const std::string& what) { writeLine(lineFor(what) + "\n"); }

void SysopRecord::writeLine(const std::string& line) {
  if (hold_)
    held_ += line;
  else
    writeWhole(STDERR_FILENO, line);
  if (logFd_ >= 0) writeWhole(logFd_, line);
}

// The path is made absolute from the working directory: "./ann/A.VAF" in /srv becomes
// "/srv/ann/A.VAF". If getcwd fails, it stays as given.
void SysopRecord::saved(const std::string& name, const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) {
      std::string prefix = cwd;
      if (full.rfind("./", 0) == 0) full.erase(0, 2);
      full = prefix + (prefix == "/" ? "" : "/") + full;
    }
  }
  note("saved " + shown(name) + " at " + shown(full));
  reap(false);
  if (!notify_.empty()) spawnNotify(full);
}

void SysopRecord::spawnNotify(const std::string& path) {
  const std::string node = node_ >= 0 ? std::to_string(node_) : std::string("-");
  const std::string alias = alias_.value_or(std::string());
  // The arguments are the program, path, alias and node; the pointers borrow from strings that
  // must outlive the fork.
  std::vector<char*> argv;
  for (const std::string* a : std::initializer_list<const std::string*>{&notify_, &path, &alias, &node}) argv.push_back(const_cast<char*>(a->c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    note("notify " + shown(notify_) + " could not start: " + std::strerror(errno));
    return;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    note("notify " + shown(notify_) + " could not start: " + std::strerror(err));
    return;
  }
  if (pid == 0) {
    // A process group of its own, to be killed whole at the limit; the
    // door's signals as a new program expects them; nothing of the
    // caller's link or the board's descriptors, standard I/O on /dev/null.
    ::setpgid(0, 0);
    // The signal mask and ignored signals survive exec, so both are reset.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGPIPE, SIGHUP, SIGTERM, SIGWINCH, SIGINT, SIGQUIT, SIGXFSZ}) ::signal(s, SIG_DFL);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    // The pipe's write end stays open to report a failed exec. With w = 6, 3 to 5 and 7 upward are
    // closed; with w = 3 the lower range would be empty.
    const int w = report[1];
    if (w > 3) ::close_range(3, static_cast<unsigned>(w - 1), 0);
    ::close_range(static_cast<unsigned>(w + 1), ~0U, 0);
    ::execvp(argv[0], argv.data());
    const int err = errno;
    ssize_t r = ::write(w, &err, sizeof err);
    (void)r;
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // either side may come first
  ::close(report[1]);
  int err = 0;
  ssize_t n;
  // A successful exec closes the pipe, giving 0 bytes; a failed one sends its errno. The parent's
  // write end must be closed first, or the read would never end.
  do n = ::read(report[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    int status = 0;
    // This child never enters running_, so it is collected here.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    note("notify " + shown(notify_) + " could not start: " + std::strerror(err));
    return;
  }
  // Widened before multiplying: 5000 ms is 5,000,000,000 ns, too large for an int.
  running_.push_back({pid, monotonicNs() + static_cast<long long>(notifyLimitMs_) * 1000000});
}

void SysopRecord::reap(bool wait) {
  for (auto it = running_.begin(); it != running_.end();) {
    int status = 0;
    pid_t r = ::waitpid(it->pid, &status, WNOHANG);
    // Deadlines count from each program's start, so waiting on one also uses up the others' time.
    while (wait && r == 0 && monotonicNs() < it->deadlineNs) {
      ::usleep(10000);
      r = ::waitpid(it->pid, &status, WNOHANG);
    }
    // The negative pid kills the whole group, including children the program left in it.
    if (r == 0 && (wait || monotonicNs() >= it->deadlineNs)) {
      ::kill(-it->pid, SIGKILL);
      ::kill(it->pid, SIGKILL);
      while (::waitpid(it->pid, &status, 0) < 0 && errno == EINTR) {
      }
      note("notify " + shown(notify_) + " was stopped after " + seconds(notifyLimitMs_));
      it = running_.erase(it);
      continue;
    }
    if (r == 0) {
      ++it;
      continue;
    }
    if (r == it->pid) {
      if (WIFEXITED(status))
        note("notify " + shown(notify_) + " ended with exit status " + std::to_string(WEXITSTATUS(status)));
      else if (WIFSIGNALED(status))
        note("notify " + shown(notify_) + " ended by signal " + std::to_string(WTERMSIG(status)));
    }
    it = running_.erase(it);
  }
}

// Collecting comes first so that its notes join the held text in order. A second call finds
// nothing left to do.
void SysopRecord::release() {
  reap(true);
  if (!held_.empty()) {
    writeWhole(STDERR_FILENO, held_);
    held_.clear();
  }
  hold_ = false;
}

}  // namespace vorn
