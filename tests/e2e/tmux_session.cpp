#include "e2e/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "e2e/child_process.h"

namespace vorn::e2e {

namespace {
std::atomic<int> sessionCount{0};
}

std::string TmuxSession::run(std::vector<std::string> args) {
  ChildRun run;
  run.argv = {"tmux", "-L", socket_, "-f", "/dev/null"};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.keepErr = false;
  return runToEnd(run).out;
}

TmuxSession::TmuxSession(const std::string& workdir, int columns, int rows) {
  socket_ = "vornapp-test-" + std::to_string(getpid()) + "-" + std::to_string(sessionCount++);
  std::vector<std::string> args = {"new-session", "-d", "-s", "t", "-x", std::to_string(columns), "-y",
                                   std::to_string(rows)};
  if (!workdir.empty()) {
    args.push_back("-c");
    args.push_back(workdir);
  }
  args.push_back("env PS1='$ ' ENV=/dev/null COLORTERM= sh -i");
  run(args);
  run({"set-option", "-g", "status", "off"});
  run({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  waitForText("$");
}

TmuxSession::~TmuxSession() { run({"kill-server"}); }

void TmuxSession::resize(int columns, int rows) {
  run({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::type(std::string_view text) { run({"send-keys", "-t", "t", "-l", std::string(text)}); }

void TmuxSession::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), names.begin(), names.end());
  run(args);
}

void TmuxSession::bytes(std::string_view raw) {
  std::vector<std::string> args = {"send-keys", "-t", "t", "-H"};
  char hex[4];
  for (unsigned char c : raw) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    args.emplace_back(hex);
  }
  run(args);
}

std::string TmuxSession::capture(bool escapes) {
  if (escapes) return run({"capture-pane", "-t", "t", "-p", "-e"});
  return run({"capture-pane", "-t", "t", "-p"});
}

bool TmuxSession::waitUntil(const std::function<bool(const std::string&)>& condition, bool escapes,
                            std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition(capture(escapes))) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

bool TmuxSession::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitUntil([&](const std::string& s) { return s.find(text) != std::string::npos; }, false, timeout);
}

}  // namespace vorn::e2e
