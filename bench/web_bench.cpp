// The web door under a hundred callers at once. The real `vornapp --web`
// runs on a loopback port; each caller (a thread of its own) opens /door as
// a browser does, shows the door's bytes on a libvterm screen and answers
// its cursor requests as xterm.js does, and walks from the start-up
// question to the first gallery picture and back: Y and Enter, Right,
// Right, Enter (the Ansi Artwork pull-down), Enter (the dissolve in), and
// Enter on the prompt (the dissolve out). All callers press each key at
// the same moment. Each dissolve is timed from the key that starts it, and
// from the first change the caller sees, to the moment the caller's screen
// shows the page the program then waits on (the headless model's page,
// glyph for glyph, the blinking prompt's cells left out). Memory is read
// from /proc: the server's peak, and each call's (its relay process and its
// door together) peak while the callers run.
//
//   vornapp_web_bench [--callers N] [--binary PATH]
//
// Prints markdown tables.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/web_wire.h"
#include "page/cp437.h"
#include "platform/files.h"
#include "screen/console.h"
#include "shell/program.h"
#include "state/context.h"
#include "state/settings.h"
#include "support/door_page.h"
#include "support/headless.h"

namespace vorn::bench {
namespace {

using Clock = std::chrono::steady_clock;
using e2e::Caller;


// Whether the caller's screen shows one of the pages, glyph for glyph
// (the prompt's cells aside when it blinks on row 25).
bool shows(const e2e::VtermScreen& s, const std::vector<ScreenImage>& pages, bool prompt) {
  for (const ScreenImage& page : pages) {
    bool all = true;
    for (int y = 1; y <= kRows && all; ++y)
      for (int x = 1; x <= kColumns && all; ++x) {
        if (prompt && y == 25 && x >= 35 && x <= 45) continue;
        const char32_t want = cp437::toUnicode(page.cell(x, y).ch);
        const char32_t got = s.cell(x, y).glyph;
        all = got == want || (got == U' ' && (want == U'\u00a0' || want == 0));
      }
    if (all) return true;
  }
  return false;
}

struct Step {
  std::string sent;   // as the page sends the key
  std::string pc;     // the same key for the model
  const char* effect; // timed when set
  int nominalMs;
  bool prompt;        // the page after it blinks the prompt
  std::string alsoPc; // the PC keys of a page that may stand in for it
};

const std::vector<Step>& steps() {
  static const std::vector<Step> s{
      {"y\r", "Y\r", nullptr, 0, false, {}},
      {"\x1b[C", std::string("\0M", 2), nullptr, 0, false, {}},
      {"\x1b[C", std::string("\0M", 2), nullptr, 0, false, {}},
      {"\r", "\r", nullptr, 0, false, {}},
      {"\r", "\r", "gallery dissolve in", 1998, true, {}},
      {"\r", "\r", "gallery dissolve out", 1998, false, std::string("Y\r\0M\0M", 6)},
  };
  return s;
}

struct Timing {
  double fromKeyMs = NAN;
  double fromFirstMs = NAN;
};

struct Result {
  std::map<std::string, Timing> timings;
  std::string error;
};

long statusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string f = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(f, 0) == 0) return std::atol(line.c_str() + f.size());
  return 0;
}

pid_t parentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  const std::size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  char state;
  pid_t ppid;
  rest >> state >> ppid;
  return ppid;
}

// Each call's processes' resident memory summed (kB), by call process.
std::map<pid_t, long> callMemory(pid_t server) {
  std::vector<std::pair<pid_t, pid_t>> table;
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d))
      if (const pid_t p = std::atoi(e->d_name); p > 0) table.emplace_back(p, parentOf(p));
    ::closedir(d);
  }
  std::map<pid_t, long> out;
  for (const auto& [p, pp] : table)
    if (pp == server) out[p] += statusKb(p, "VmRSS");
  for (const auto& [p, pp] : table)
    if (out.count(pp)) out[pp] += statusKb(p, "VmRSS");
  return out;
}

double percentile(std::vector<double> v, double q) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::min<double>(v.size() - 1, std::floor(q * (v.size() - 1) + 0.5)))];
}

}  // namespace
}  // namespace vorn::bench

int main(int argc, char** argv) {
  using namespace vorn::bench;
  using namespace std::chrono_literals;
  std::string binary = VORNAPP_BINARY;
  int callers = 100;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--callers" && i + 1 < argc) callers = std::atoi(argv[++i]);
    else if (a == "--binary" && i + 1 < argc) binary = argv[++i];
    else {
      std::fprintf(stderr, "usage: vornapp_web_bench [--callers N] [--binary PATH]\n");
      return 2;
    }
  }

  // The pages each step ends on.
  std::vector<std::vector<vorn::ScreenImage>> goals;
  {
    std::string pc;
    for (const Step& s : steps()) {
      pc += s.pc;
      goals.push_back({vorn::testing::doorPageAfter(pc)});
      if (!s.alsoPc.empty()) goals.back().push_back(vorn::testing::doorPageAfter(s.alsoPc));
    }
  }

  char tmpl[] = "/tmp/vornapp-web-bench-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  int out[2];
  if (::pipe(out) != 0) return 1;
  const pid_t server = ::fork();
  if (server == 0) {
    ::dup2(out[1], 1);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 2);
    const std::string lines = std::to_string(callers + 8);
    ::execl(binary.c_str(), binary.c_str(), "--web", "127.0.0.1:0", "--dir", dir.c_str(), "--callers", lines.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string first;
  char buf[256];
  while (first.find('\n') == std::string::npos) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    first.append(buf, static_cast<std::size_t>(n));
  }
  const std::size_t at = first.find("127.0.0.1:");
  if (at == std::string::npos) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  const int port = std::atoi(first.c_str() + at + 10);

  std::vector<Result> results(static_cast<std::size_t>(callers));
  std::barrier sync(callers);
  std::atomic<bool> running{true};
  std::map<pid_t, long> callPeak;
  std::mutex peakLock;
  std::thread sampler([&] {
    while (running) {
      const auto now = callMemory(server);
      {
        std::lock_guard<std::mutex> g(peakLock);
        for (const auto& [p, kb] : now) callPeak[p] = std::max(callPeak[p], kb);
      }
      std::this_thread::sleep_for(200ms);
    }
  });

  std::vector<std::thread> threads;
  for (int c = 0; c < callers; ++c) {
    threads.emplace_back([&, c] {
      Result& r = results[static_cast<std::size_t>(c)];
      Caller caller(port);
      bool ok = caller.upgraded();
      if (!ok) r.error = "no WebSocket: " + caller.head().substr(0, 40);
      // The question first.
      const auto asked = Clock::now() + 30s;
      while (ok && !caller.screen().hasText("Do you wear sportshoes (Y/N) ?") && Clock::now() < asked) caller.pump(20ms);
      for (std::size_t i = 0; i < steps().size(); ++i) {
        const Step& s = steps()[i];
        sync.arrive_and_wait();  // every caller presses the key together
        if (!ok) continue;
        const std::vector<vorn::ScreenImage>& before = i == 0 ? std::vector<vorn::ScreenImage>{} : goals[i - 1];
        const auto t0 = Clock::now();
        caller.key(s.sent);
        std::optional<Clock::time_point> firstChange;
        const auto limit = t0 + 60s;
        bool reached = false;
        while (Clock::now() < limit) {
          caller.pump(2ms);
          const auto now = Clock::now();
          if (!firstChange && !before.empty() && !shows(caller.screen(), before, steps()[i - 1].prompt))
            firstChange = now;
          if (shows(caller.screen(), goals[i], s.prompt)) {
            reached = true;
            if (s.effect != nullptr) {
              auto ms = [t0](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - t0).count(); };
              r.timings[s.effect] = Timing{ms(now), ms(now) - ms(firstChange.value_or(now))};
            }
            break;
          }
        }
        if (!reached) {
          ok = false;
          r.error = "step " + std::to_string(i) + " never reached its page";
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  running = false;
  sampler.join();
  const long serverPeak = statusKb(server, "VmHWM");
  ::kill(server, SIGTERM);
  int status = 0;
  ::waitpid(server, &status, 0);
  std::filesystem::remove_all(dir);

  int failed = 0;
  for (const Result& r : results)
    if (!r.error.empty()) {
      if (failed++ < 5) std::fprintf(stderr, "a caller: %s\n", r.error.c_str());
    }
  std::printf("%d callers at once (%d failed), each through the gallery dissolve:\n\n", callers, failed);
  std::printf("| effect (nominal ms) | from | median ms | 95th | worst | worst / nominal | callers within 1.05x |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Step& s : steps()) {
    if (s.effect == nullptr) continue;
    for (int fromFirst = 0; fromFirst < 2; ++fromFirst) {
      std::vector<double> v;
      for (const Result& r : results) {
        auto it = r.timings.find(s.effect);
        if (it != r.timings.end()) v.push_back(fromFirst ? it->second.fromFirstMs : it->second.fromKeyMs);
      }
      const double worst = percentile(v, 1.0);
      const long within = std::count_if(v.begin(), v.end(), [&](double x) { return x <= 1.05 * s.nominalMs; });
      std::printf("| %s (%d) | %s | %.0f | %.0f | %.0f | %.3f | %ld of %zu |\n", s.effect, s.nominalMs,
                  fromFirst ? "first change" : "the key", percentile(v, 0.5), percentile(v, 0.95), worst,
                  worst / s.nominalMs, within, v.size());
    }
  }
  std::vector<double> peaks;
  for (const auto& [p, kb] : callPeak) peaks.push_back(static_cast<double>(kb));
  std::printf("\nmemory: the server's peak %.1f MB; each call (relay and door) at its peak: median %.1f MB, "
              "worst %.1f MB (%zu calls seen)\n",
              serverPeak / 1024.0, percentile(peaks, 0.5) / 1024.0, percentile(peaks, 1.0) / 1024.0, peaks.size());
  return failed == 0 ? 0 : 1;
}
