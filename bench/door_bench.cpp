// A door session over a slow link: the reading side of a socket pair takes
// the bytes at 9600 or 57600 bit/s (10 bits a byte), as a caller's modem
// line would. Frames merge when the link is behind; the figures tell how
// many bytes the effects send and when the caller's screen is at the last
// frame ("ends_ms") against the effect's own end ("effect_ms") and its
// nominal time.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "effects/transitions.h"
#include "pictures/pictures.h"
#include "door/door.h"
#include "screen/console.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

// The caller's end of the link, read at a fixed byte rate.
class ThrottledLink {
 public:
  explicit ThrottledLink(long bitsPerSecond) : bytesPerSecond_(bitsPerSecond / 10) {
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv_);
    const int small = 2048;
    setsockopt(sv_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(sv_[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    reader_ = std::thread([this] { run(); });
  }
  ~ThrottledLink() {
    stop_ = true;
    reader_.join();
    close(sv_[0]);
    close(sv_[1]);
  }
  int doorFd() const { return sv_[0]; }
  std::uint64_t received() const { return received_; }

 private:
  void run() {
    // A line carries its bytes one after another: what it could have
    // carried while nobody sent is lost (a UART's 16-byte FIFO at most).
    constexpr double kFifo = 16;
    auto last = Clock::now();
    double credit = 0;
    char buf[64];
    while (!stop_) {
      const auto now = Clock::now();
      credit = std::min(kFifo, credit + std::chrono::duration<double>(now - last).count() *
                                            static_cast<double>(bytesPerSecond_));
      last = now;
      pollfd p{sv_[1], POLLIN, 0};
      if (credit >= 1 && poll(&p, 1, 1) > 0) {
        const ssize_t n = read(sv_[1], buf, static_cast<std::size_t>(credit));
        if (n > 0) {
          received_ += static_cast<std::uint64_t>(n);
          credit -= static_cast<double>(n);
        }
      } else {
        poll(nullptr, 0, 1);
      }
    }
  }

  long bytesPerSecond_;
  int sv_[2]{-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> received_{0};
  std::thread reader_;
};

template <typename Effect>
void overLink(benchmark::State& state, double nominalMs, double units, const char* perUnit, Effect effect) {
  ThrottledLink link(state.range(0));
  DoorLimits limits;
  limits.idleMs = 3600 * 1000;
  DoorPlatform door(DoorLink{link.doorFd(), link.doorFd(), true}, GlyphEncoding::Cp437, limits);
  door.start();
  Console console(door);
  console.setFullScreen(true);
  console.setCursorShape(50, 50);
  double effectMs = 0, endsMs = 0, bytes = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    console.page() = pictures::main();
    console.present();
    door.flush(600000);
    while (link.received() < door.bytesSent()) poll(nullptr, 0, 1);
    poll(nullptr, 0, 150);  // the effect starts a run of pauses of its own, as after a key
    const std::uint64_t before = door.bytesSent();
    state.ResumeTiming();

    const auto t0 = Clock::now();
    effect(console);
    const auto t1 = Clock::now();
    console.present();
    door.flush(600000);
    while (link.received() < door.bytesSent()) poll(nullptr, 0, 1);
    const auto t2 = Clock::now();
    effectMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    endsMs += std::chrono::duration<double, std::milli>(t2 - t0).count();
    bytes += static_cast<double>(door.bytesSent() - before);
    ++runs;
  }
  door.finish();
  state.counters["nominal_ms"] = nominalMs;
  state.counters["effect_ms"] = effectMs / runs;
  state.counters["ends_ms"] = endsMs / runs;
  state.counters[perUnit] = bytes / runs / units;
}

void DoorDissolve(benchmark::State& state) {
  // The gallery's dissolve: 1998 cells, each drawn and paused for 1 ms.
  overLink(state, 1998, 1998, "bytes_per_cell", [](Console& c) {
    const ScreenImage& picture = pictures::gallery(2);
    for (int i = 0; i < 1998; ++i) {
      const int cell = (i * 7919) % kCellCount;  // spread over the page as the random order is
      c.page().setCellAt(cell, picture.cellAt(cell));
      c.pause(1);
    }
    c.page() = picture;
  });
}

void DoorCurtain(benchmark::State& state) {
  // The Backdrop sinks and rises again: two curtains of 22 frames of 10 ms.
  overLink(state, 44 * 10, 2, "bytes_per_curtain", [](Console& c) {
    curtainSink(c, pictures::main(), pictures::kBackdropRow, 3, false);
    curtainRise(c, pictures::main(), pictures::kBackdropRow, 3);
  });
}

BENCHMARK(DoorDissolve)->Arg(9600)->Arg(57600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(DoorCurtain)->Arg(9600)->Arg(57600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace vorn
