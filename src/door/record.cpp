// The record's lines and where they go; the notify programs, spawned with a
// report pipe that tells a failed exec, reaped without waiting at each line
// and waited for (to their limit, then killed with their process group) at
// the end of the call.
#include "door/record.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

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

#include "platform/files.h"
#include "platform/signals.h"
#include "platform/clock.h"

namespace vorn {

namespace {

std::string shown(const std::string& s) { return visibleName(s, true); }

std::string seconds(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

SysopRecord::~SysopRecord() {
  release();
  if (logFd_ >= 0) ::close(logFd_);
}

std::optional<std::string> SysopRecord::openLog(const std::string& path) {
  const std::string refused = "vornapp: cannot open the log " + shown(path) + ": ";
  // Looked at before it is opened, and again once open: a FIFO would wait
  // for a reader, a device give the lines to anyone.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return refused + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  // Read as well where it may be, to see whether the file ends inside a
  // line (another door's, cut short).
  constexpr int kFlags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path.c_str(), O_RDWR | kFlags, 0640);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | kFlags, 0640);
  if (fd < 0) return refused + (errno == ENXIO ? "not a regular file" : std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refused + "not a regular file";
  }
  if (logFd_ >= 0) ::close(logFd_);
  logFd_ = fd;
  logPath_ = path;
  sink_ = Sink::File;
  return std::nullopt;
}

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

void SysopRecord::line(const std::string& text) { writeLine(text + "\n"); }

void SysopRecord::report(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) line(text.substr(at, end - at));
    at = end + 1;
  }
}

void SysopRecord::writeLine(const std::string& line) {
  switch (sink_) {
    case Sink::StandardError:
      if (hold_)
        held_ += line;
      else
        writeWhole(STDERR_FILENO, line);
      break;
    case Sink::File: writeToFile(line); break;
    case Sink::SystemLog: sendToSystemLog(line); break;
  }
}

void SysopRecord::writeToFile(const std::string& line) {
  // The trouble of an earlier write goes in first, on a line of its own.
  std::string text;
  if (torn_ || endsInsideALine()) text += "\n";
  if (!logTrouble_.empty()) text += lineFor("the log lost a line before this one: " + logTrouble_) + "\n";
  text += line;
  ssize_t n;
  do n = ::write(logFd_, text.data(), text.size());
  while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(text.size())) {
    torn_ = false;
    logTrouble_.clear();
    return;
  }
  const std::string why = n < 0 ? std::strerror(errno) : "only " + std::to_string(n) + " of " + std::to_string(text.size()) + " bytes were written";
  if (n > 0) torn_ = text[static_cast<std::size_t>(n) - 1] != '\n';
  if (logTrouble_.empty()) logTrouble_ = why;
  if (!troubleReported_) {
    troubleReported_ = true;
    sendToSystemLog("vornapp: cannot write the log " + shown(logPath_) + ": " + why + "\n");
  }
}

bool SysopRecord::endsInsideALine() const {
  struct stat st {};
  if (::fstat(logFd_, &st) != 0 || st.st_size == 0) return false;
  char last = '\n';
  return ::pread(logFd_, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

void SysopRecord::sendToSystemLog(const std::string& line) {
  // As syslog(3) sends it: facility user (1), level notice (5).
  std::string text = line;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.rfind("vornapp: ", 0) == 0) text.erase(0, 9);
  // The system log stamps the line itself: the record's own time goes.
  auto digits = [&](std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i)
      if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    return true;
  };
  if (text.size() > 20 && digits(0, 4) && text[4] == '-' && digits(5, 2) && text[7] == '-' && digits(8, 2) &&
      text[10] == ' ' && digits(11, 2) && text[13] == ':' && digits(14, 2) && text[16] == ':' && digits(17, 2) &&
      text[19] == ' ')
    text.erase(0, 20);
  char stamp[32] = "";
  const time_t now = ::time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  const std::string datagram = "<13>" + std::string(stamp) + " vornapp[" + std::to_string(::getpid()) + "]: " + text;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (systemLog_.size() < sizeof a.sun_path) {
    std::memcpy(a.sun_path, systemLog_.c_str(), systemLog_.size() + 1);
    ssize_t r;
    do r = ::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&a), sizeof a);
    while (r < 0 && errno == EINTR);
  }
  ::close(fd);
}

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
  // The alias as the record and the folder name show it: escaped, never
  // cut at a NUL byte.
  const std::string alias = shown(alias_.value_or(std::string()));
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
    signals::freshForChild({SIGPIPE, SIGHUP, SIGTERM, SIGWINCH, SIGINT, SIGQUIT, SIGXFSZ});
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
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
  do n = ::read(report[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    note("notify " + shown(notify_) + " could not start: " + std::strerror(err));
    return;
  }
  // A thread of its own waits for the program, so that it is reaped the
  // moment it ends: it sees the end without reaping (WNOWAIT), then reaps
  // under the lock, and the kill at the limit is made under the same lock
  // only while the process is not reaped, so it never reaches a reused pid.
  auto end = std::make_shared<Running::End>();
  std::thread waiter([pid, end] {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> hold(end->lock);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    end->status = status;
    end->done = true;
  });
  running_.push_back({pid, monotonicNs() + static_cast<long long>(notifyLimitMs_) * 1000000, end, std::move(waiter)});
}

void SysopRecord::reap(bool wait) {
  for (auto it = running_.begin(); it != running_.end();) {
    auto done = [&] {
      std::lock_guard<std::mutex> hold(it->end->lock);
      return it->end->done;
    };
    while (wait && !done() && monotonicNs() < it->deadlineNs) ::usleep(10000);
    bool stopped = false;
    {
      std::lock_guard<std::mutex> hold(it->end->lock);
      if (!it->end->done && (wait || monotonicNs() >= it->deadlineNs)) {
        ::kill(-it->pid, SIGKILL);
        ::kill(it->pid, SIGKILL);
        stopped = true;
      } else if (!it->end->done) {
        ++it;
        continue;
      }
    }
    it->waiter.join();
    const int status = it->end->status;
    if (stopped)
      note("notify " + shown(notify_) + " was stopped after " + seconds(notifyLimitMs_));
    else if (WIFEXITED(status))
      note("notify " + shown(notify_) + " ended with exit status " + std::to_string(WEXITSTATUS(status)));
    else if (WIFSIGNALED(status))
      note("notify " + shown(notify_) + " ended by signal " + std::to_string(WTERMSIG(status)));
    it = running_.erase(it);
  }
}

void SysopRecord::release() {
  reap(true);
  if (!held_.empty()) {
    writeWhole(STDERR_FILENO, held_);
    held_.clear();
  }
  hold_ = false;
}

}  // namespace vorn
