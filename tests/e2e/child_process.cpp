#include "e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vorn::e2e {

void execProgram(const std::string& binary, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(binary.c_str(), argv.data());
  _exit(127);
}

int exitCodeOf(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1; }

void killAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
}

ChildEnd runToEnd(const ChildRun& run) {
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if ((run.keepOut && pipe2(out, O_CLOEXEC) != 0) || (run.keepErr && pipe2(err, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe");
  // Everything the child needs is made before the fork.
  std::vector<char*> argv;
  for (const std::string& a : run.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (run.ownSession) setsid();
    if (run.inputFromNull) {
      const int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
    }
    if (run.keepOut) dup2(out[1], 1);
    if (run.keepErr) dup2(err[1], 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  ChildEnd end;
  pollfd p[2];
  std::string* into[2];
  nfds_t open = 0;
  if (run.keepOut) {
    close(out[1]);
    p[open] = {out[0], POLLIN, 0};
    into[open++] = &end.out;
  }
  if (run.keepErr) {
    close(err[1]);
    p[open] = {err[0], POLLIN, 0};
    into[open++] = &end.err;
  }
  while (open > 0) {
    if (poll(p, open, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < open; ++i) {
      if (p[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(p[i].fd);
        p[i] = p[open - 1];
        into[i] = into[open - 1];
        --open;
        break;
      }
    }
  }
  for (nfds_t i = 0; i < open; ++i) close(p[i].fd);
  while (waitpid(pid, &end.status, 0) < 0 && errno == EINTR) {
  }
  return end;
}

void writeAll(int fd, std::string_view bytes, const std::function<void()>& whenFull) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      whenFull();
    } else {
      return;
    }
  }
}

}  // namespace vorn::e2e
