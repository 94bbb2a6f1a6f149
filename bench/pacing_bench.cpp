// Pacing on a real terminal device: how long the paced effects take when
// every step is presented through the terminal platform on a pseudo-terminal
// whose other end is read as fast as a terminal emulator would. The time of
// one run compares with "nominal_ms", the sum of the effect's pauses.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "effects/transitions.h"
#include "effects/typewriter.h"
#include "pictures/pictures.h"
#include "platform/terminal.h"
#include "screen/console.h"

namespace vorn {
namespace {

// A pseudo-terminal of 80x25 whose output is drained by a thread, which also
// answers the platform's cursor position question.
class Pty {
 public:
  Pty() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    openpty(&master_, &slave_, nullptr, nullptr, &ws);
    reader_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        if (std::string_view(buf, static_cast<std::size_t>(n)).find("\x1b[6n") != std::string_view::npos)
          (void)!write(master_, "\x1b[1;1R", 6);
      }
    });
  }
  ~Pty() {
    stop_ = true;
    reader_.join();
    close(slave_);
    close(master_);
  }
  int slave() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

template <typename Effect>
void paced(benchmark::State& state, double nominalMs, Effect effect) {
  Pty pty;
  TerminalPlatform platform(pty.slave());
  Console console(platform);
  console.setFullScreen(true);
  console.setCursorShape(50, 50);
  console.page() = pictures::main();
  console.present();
  for (auto _ : state) effect(console);
  platform.restore();
  state.counters["nominal_ms"] = nominalMs;
}

void CurtainSinkAndRise(benchmark::State& state) {
  paced(state, 44 * 10, [](Console& c) {
    curtainSink(c, pictures::main(), pictures::kBackdropRow, 3, false);
    curtainRise(c, pictures::main(), pictures::kBackdropRow, 3);
  });
}

void TypedLine(benchmark::State& state) {
  paced(state, 20 * 50, [](Console& c) {
    c.moveCursor(30, 12);
    writeFaded(c, "VORN Application Mkr");
  });
}

void DissolveHalf(benchmark::State& state) {
  // One dissolve's worth of cells, each drawn and paused for 1 ms.
  paced(state, 1998, [](Console& c) {
    for (int i = 0; i < 1998; ++i) {
      c.page().setCellAt(i, pictures::gallery(1 + i % 7).cellAt(i));
      c.pause(1);
    }
  });
}

BENCHMARK(CurtainSinkAndRise)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(TypedLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DissolveHalf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace vorn
