// The door's effects as a caller sees them over a slow line. The real
// binary runs as a door (--door) with a loopback TCP connection as its
// standard input and output, default socket buffers on both ends; the
// caller's end is read in small timed chunks at a modem's pace (10 bits a
// byte), and the bytes build the caller's screen (an ANSI-BBS client's).
// Each effect is timed from the key that starts it to the moment the
// caller's screen first shows the page the program then waits on (the
// cells of the blinking "Tap ENTER" left out). The caller presses each key
// as soon as the screen shows the page that the key answers. Each speed is
// a session of its own; they run side by side.
//
//   vornapp_caller_bench [--binary PATH] [--look SECONDS] [--rtt MS] [SPEED...]
//
// SPEED is a line rate in bit/s, or 0 for an unthrottled link (default: 0
// 57600 19200 9600 2400). --look: the caller looks at each page that waits
// on the prompt this long before Enter (default 0). --rtt: the caller's
// answers to the door's requests reach it this much later, as over a
// network (default 0). Prints the figures as markdown tables.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ansi_bbs_screen.h"
#include "door/door.h"
#include "platform/files.h"
#include "screen/console.h"
#include "shell/program.h"
#include "state/context.h"
#include "state/settings.h"
#include "support/door_page.h"
#include "support/headless.h"
#include "support/key_names.h"
#include "support/modem_pace.h"

namespace vorn::bench {
namespace {

using Clock = std::chrono::steady_clock;


// What the caller's screen must show: the page (or, cell by cell, one of
// the others), the prompt's cells aside when it blinks there.
struct Goal {
  ScreenImage page;
  std::vector<ScreenImage> others;
  bool prompt = false;

  bool reached(const AnsiBbsScreen& s) const {
    for (int y = 1; y <= kRows; ++y)
      for (int x = 1; x <= kColumns; ++x) {
        if (prompt && y == 25 && x >= 35 && x <= 45) continue;  // " Tap ENTER "
        if (s.shows(x, y, page.cell(x, y))) continue;
        bool any = false;
        for (const ScreenImage& o : others) any = any || s.shows(x, y, o.cell(x, y));
        if (!any) return false;
      }
    return true;
  }
};

// One key of the caller's session: the bytes a BBS client sends, the same
// key in PC form for the model, and the effect it starts (if timed).
struct Step {
  std::string sent;
  std::string pc;
  const char* effect = nullptr;
  int nominalMs = 0;
  bool prompt = false;          // the page after it has the blinking prompt
  std::string alsoAfter;        // PC keys of a page that may stand in too
};

Step key(std::string sent, std::string pc) { return Step{std::move(sent), std::move(pc), nullptr, 0, false, {}}; }

Step effect(const char* name, int nominalMs, bool prompt, std::string alsoAfter = {}) {
  return Step{"\r", "\r", name, nominalMs, prompt, std::move(alsoAfter)};
}

const std::vector<Step>& session() {
  static const std::vector<Step> steps{
      Step{"Y\r", "Y\r", "start-up Backdrop rise", 220, false, {}},
      key(keys::kRight, keys::pc::kRight),  // About VORN
      key("\r", "\r"),                        // its pull-down
      key(keys::kDown, keys::pc::kDown),    // The Memberlist
      effect("Backdrop sink + member list rise", 430, true),
      key("\r", "\r"),                        // back to the pull-down
      key(keys::kRight, keys::pc::kRight),  // the Ansi Artwork pull-down
      effect("gallery dissolve in", 1998, true),
      // The page the dissolve gives back may show before the pull-down.
      effect("gallery dissolve out", 1998, false, "Y\r" + keys::pc::kRight + keys::pc::kRight),
  };
  return steps;
}

struct Figure {
  double ms = NAN;       // from the key to the final page
  double firstMs = NAN;  // from the key to the first change the caller sees
  std::uint64_t bytes = 0;
};

struct Outcome {
  std::map<std::string, Figure> figures;
  std::string error;
};

// The caller's end of the line: reads what the line carries, no faster.
class Line {
 public:
  Line(int fd, long bitsPerSecond, std::chrono::milliseconds roundTrip)
      : fd_(fd),
        bytesPerSecond_(static_cast<double>(bitsPerSecond) / 10),
        pace_(bytesPerSecond_),
        roundTrip_(roundTrip) {}

  // Reads until done() holds after a chunk; the moment that chunk came.
  std::optional<Clock::time_point> until(AnsiBbsScreen& screen, const std::function<bool()>& done,
                                         Clock::time_point deadline, std::string& error) {
    if (done()) return Clock::now();
    char buf[65536];
    while (Clock::now() < deadline) {
      sendDueAnswers();
      std::size_t want = sizeof buf;
      if (bytesPerSecond_ > 0) {
        want = pace_.allowed();
        if (want == 0) {
          const timespec tick{0, 1000000};
          nanosleep(&tick, nullptr);
          continue;
        }
      } else {
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, 5);
      }
      const ssize_t n = ::recv(fd_, buf, want, MSG_DONTWAIT);
      if (n == 0) {
        error = "the door closed the line";
        return std::nullopt;
      }
      if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          error = std::string("reading: ") + std::strerror(errno);
          return std::nullopt;
        }
        if (bytesPerSecond_ > 0) {
          const timespec tick{0, 1000000};
          nanosleep(&tick, nullptr);
        }
        continue;
      }
      const auto when = Clock::now();
      pace_.took(static_cast<std::size_t>(n));
      received_ += static_cast<std::uint64_t>(n);
      screen.feed(std::string_view(buf, static_cast<std::size_t>(n)));
      if (!screen.outsideSubset().empty()) {
        error = "the door sent " + screen.outsideSubset() + ", outside the ANSI-BBS subset";
        return std::nullopt;
      }
      // A BBS client answers where its cursor stands once it gets there;
      // over a network the answer reaches the door a round trip later.
      if (std::string a = screen.takeAnswers(); !a.empty()) answers_.emplace_back(when + roundTrip_, std::move(a));
      sendDueAnswers();
      if (done()) return when;
    }
    error = "timed out";
    return std::nullopt;
  }

  // Reads for a while, as a caller looking at the page.
  bool during(AnsiBbsScreen& screen, std::chrono::milliseconds time, std::string& error) {
    if (time.count() <= 0) return true;
    std::string ignored;
    const bool closed = until(screen, [] { return false; }, Clock::now() + time, ignored).has_value();
    if (ignored != "timed out") error = ignored;
    return !closed && error.empty();
  }

  std::uint64_t received() const { return received_; }

 private:
  void sendDueAnswers() {
    const auto now = Clock::now();
    while (!answers_.empty() && answers_.front().first <= now) {
      const std::string& a = answers_.front().second;
      ::send(fd_, a.data(), a.size(), MSG_NOSIGNAL);
      answers_.pop_front();
    }
  }

  int fd_;
  double bytesPerSecond_;
  ModemPace pace_;
  std::chrono::milliseconds roundTrip_;
  std::deque<std::pair<Clock::time_point, std::string>> answers_;
  std::uint64_t received_ = 0;
};

// A connected loopback TCP pair with the kernel's default buffers: the
// caller's end and the door's.
bool connectLoopback(int& caller, int& door) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return false;
  caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (caller < 0 || ::connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  door = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  return door >= 0;
}

Outcome run(const std::string& binary, long bitsPerSecond, const std::vector<Goal>& goals, const Goal& question,
            std::chrono::milliseconds look, std::chrono::milliseconds roundTrip) {
  Outcome out;
  int caller = -1, door = -1;
  if (!connectLoopback(caller, door)) {
    out.error = "no loopback connection";
    return out;
  }
  char tmpl[] = "/tmp/vornapp-caller-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal, as under a board
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(door, 0);
    ::dup2(door, 1);
    ::dup2(devNull, 2);
    ::execl(binary.c_str(), binary.c_str(), "--door", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(door);

  AnsiBbsScreen screen;
  Line line(caller, bitsPerSecond, roundTrip);
  const auto limit = std::chrono::minutes(10);
  std::string error;
  const Goal* ready = &question;
  for (std::size_t i = 0; i < session().size() && error.empty(); ++i) {
    const Step& s = session()[i];
    if (!line.until(screen, [&] { return ready->reached(screen); }, Clock::now() + limit, error)) break;
    // A page that waits on the prompt is looked at before Enter.
    if (ready->prompt && !line.during(screen, look, error)) break;
    const std::uint64_t before = line.received();
    const auto t0 = Clock::now();
    if (::send(caller, s.sent.data(), s.sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(s.sent.size())) {
      error = "the key did not go out";
      break;
    }
    const Goal& goal = goals[i];
    std::optional<Clock::time_point> first;
    const auto t1 = line.until(
        screen,
        [&] {
          if (!first && !ready->reached(screen)) first = Clock::now();
          return goal.reached(screen);
        },
        t0 + limit, error);
    if (!t1) break;
    auto ms = [t0](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - t0).count(); };
    if (s.effect != nullptr) out.figures[s.effect] = Figure{ms(*t1), ms(first.value_or(*t1)), line.received() - before};
    ready = &goal;
  }
  if (!error.empty()) out.error = error + " (after " + std::to_string(out.figures.size()) + " effects)";
  ::close(caller);  // the caller hangs up
  int status = 0;
  for (int waited = 0; waited < 200 && ::waitpid(pid, &status, WNOHANG) == 0; ++waited) ::usleep(10000);
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return out;
}

std::string speedName(long bps) { return bps == 0 ? "unthrottled" : std::to_string(bps); }

}  // namespace
}  // namespace vorn::bench

int main(int argc, char** argv) {
  using namespace vorn::bench;
  std::string binary = VORNAPP_BINARY;
  std::vector<long> speeds;
  std::chrono::milliseconds look{0};
  std::chrono::milliseconds roundTrip{0};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--binary" && i + 1 < argc) {
      binary = argv[++i];
    } else if (a == "--look" && i + 1 < argc) {
      look = std::chrono::milliseconds(std::lround(std::atof(argv[++i]) * 1000));
    } else if (a == "--rtt" && i + 1 < argc) {
      roundTrip = std::chrono::milliseconds(std::atol(argv[++i]));
    } else if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos) {
      speeds.push_back(std::atol(a.c_str()));
    } else {
      std::fprintf(stderr, "usage: %s [--binary PATH] [--look SECONDS] [--rtt MS] [SPEED...]  (bit/s; 0: unthrottled)\n", argv[0]);
      return 2;
    }
  }
  if (speeds.empty()) speeds = {0, 57600, 19200, 9600, 2400};

  // The pages from the headless model, once for all sessions.
  vorn::bench::Goal question{vorn::testing::doorPageAfter(""), {}, false};
  std::vector<vorn::bench::Goal> goals;
  std::string keys;
  for (const auto& s : vorn::bench::session()) {
    keys += s.pc;
    vorn::bench::Goal g{vorn::testing::doorPageAfter(keys), {}, s.prompt};
    if (!s.alsoAfter.empty()) g.others.push_back(vorn::testing::doorPageAfter(s.alsoAfter));
    goals.push_back(g);
  }
  std::vector<vorn::bench::Outcome> outcomes(speeds.size());
  std::vector<std::thread> sessions;
  for (std::size_t i = 0; i < speeds.size(); ++i)
    sessions.emplace_back([&, i] { outcomes[i] = vorn::bench::run(binary, speeds[i], goals, question, look, roundTrip); });
  for (std::thread& t : sessions) t.join();

  auto header = [&](const char* title) {
    std::printf("| %s |", title);
    for (long s : speeds) std::printf(" %s |", speedName(s).c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < speeds.size(); ++i) std::printf("---|");
    std::printf("\n");
  };
  auto table = [&](const char* title, const std::function<std::string(const vorn::bench::Figure&)>& cell) {
    header(title);
    for (const auto& s : vorn::bench::session()) {
      if (s.effect == nullptr) continue;
      std::printf("| %s (%d) |", s.effect, s.nominalMs);
      for (const auto& o : outcomes) {
        const auto it = o.figures.find(s.effect);
        std::printf(" %s |", it == o.figures.end() ? "-" : cell(it->second).c_str());
      }
      std::printf("\n");
    }
    std::printf("\n");
  };
  table("effect (nominal ms): ms to the caller's final page", [](const vorn::bench::Figure& f) {
    return std::to_string(static_cast<long>(std::lround(f.ms)));
  });
  table("effect: ms from the key to the caller's first change", [](const vorn::bench::Figure& f) {
    return std::to_string(static_cast<long>(std::lround(f.firstMs)));
  });
  table("effect: ms from the caller's first change to its final page", [](const vorn::bench::Figure& f) {
    return std::to_string(static_cast<long>(std::lround(f.ms - f.firstMs)));
  });
  table("effect: bytes from the key to the final page",
        [](const vorn::bench::Figure& f) { return std::to_string(f.bytes); });

  // The floor: the effect's final page as one frame over the page before
  // it, at each line's pace.
  {
    header("effect: floor, ms for the final page as one frame (bytes)");
    const vorn::ScreenImage* before = &question.page;
    for (std::size_t i = 0; i < vorn::bench::session().size(); ++i) {
      const auto& step = vorn::bench::session()[i];
      if (step.effect != nullptr) {
        vorn::Renderer r(vorn::doorRenderOptions(vorn::GlyphEncoding::Cp437));
        vorn::Display from, to;
        from.page = *before;
        to.page = goals[i].page;
        r.render(from);
        const std::size_t bytes = r.render(to).size();
        std::printf("| %s |", step.effect);
        for (long sp : speeds)
          std::printf(" %s |", sp == 0 ? "-"
                                       : (std::to_string(std::lround(1000.0 * static_cast<double>(bytes) * 10 /
                                                                     static_cast<double>(sp))) +
                                          " (" + std::to_string(bytes) + ")")
                                             .c_str());
        std::printf("\n");
      }
      before = &goals[i].page;
    }
    std::printf("\n");
  }
  int failed = 0;
  for (std::size_t i = 0; i < speeds.size(); ++i)
    if (!outcomes[i].error.empty()) {
      std::fprintf(stderr, "%s: %s\n", speedName(speeds[i]).c_str(), outcomes[i].error.c_str());
      ++failed;
    }
  return failed == 0 ? 0 : 1;
}
