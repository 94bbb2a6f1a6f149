// How long a program takes from exec to its first byte on standard output
// (or to its end, when it writes nothing): `vornapp --version` beside a C
// program that does nothing. Every caller of the door, every --list and
// every export pays this start.
//
//   vornapp_startup_bench [RUNS] [PROGRAM ARGS... --]...
//
// Without programs it measures the built vornapp and the null program.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Microseconds from posix_spawn to the first byte (or end) on the pipe.
double once(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    std::exit(1);
  }
  close(out[1]);
  pollfd p{out[0], POLLIN, 0};
  poll(&p, 1, 10000);
  const auto t1 = Clock::now();
  char buf[256];
  while (read(out[0], buf, sizeof buf) > 0) {
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

struct Figures {
  double median, best;
};

Figures measure(const std::vector<std::string>& argv, int runs) {
  for (int i = 0; i < 5; ++i) once(argv);  // the page cache and the loader's cache warm
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(once(argv));
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], t.front()};
}

std::string shown(const std::vector<std::string>& argv) {
  std::string s;
  for (const std::string& a : argv) {
    if (!s.empty()) s += ' ';
    s += a.substr(a.rfind('/') + 1);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 200;
  int i = 1;
  if (i < argc && std::atoi(argv[i]) > 0) runs = std::atoi(argv[i++]);
  std::vector<std::vector<std::string>> programs;
  while (i < argc) {
    std::vector<std::string> p;
    for (; i < argc && std::string(argv[i]) != "--"; ++i) p.emplace_back(argv[i]);
    ++i;
    if (!p.empty()) programs.push_back(p);
  }
  if (programs.empty()) programs = {{VORNAPP_BINARY, "--version"}};
  const Figures nothing = measure({NOTHING_BINARY}, runs);
  std::printf("| exec to first byte (%d runs) | median | best | median / nothing |\n|---|---|---|---|\n", runs);
  std::printf("| %s | %.2f ms | %.2f ms | 1.0 |\n", "C program that does nothing", nothing.median / 1000,
              nothing.best / 1000);
  for (const auto& p : programs) {
    const Figures f = measure(p, runs);
    std::printf("| %s | %.2f ms | %.2f ms | %.1f |\n", shown(p).c_str(), f.median / 1000, f.best / 1000,
                f.median / nothing.median);
  }
  return 0;
}
