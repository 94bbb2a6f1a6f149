// Presenting the page on a terminal: a one-cell change and a full-page
// change, with the bytes each presentation writes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "pictures/pictures.h"
#include "platform/render.h"

namespace vorn {
namespace {

Display fullScreenDisplay(const ScreenImage& page) {
  Display d;
  d.page = page;
  d.fullScreen = true;
  d.shapeStart = 50;  // hidden, as full-screen pages have it
  return d;
}

// Renders the frames in turn and writes each in one write(2) to /dev/null,
// as the terminal platform writes to the terminal.
void present(benchmark::State& state, ColourMode mode, const std::vector<Display>& frames) {
  const int sink = open("/dev/null", O_WRONLY);
  Renderer r(RenderOptions{mode, true});
  r.render(frames.back());
  std::size_t bytes = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string out = r.render(frames[next]);
    next = (next + 1) % frames.size();
    bytes += out.size();
    benchmark::DoNotOptimize(write(sink, out.data(), out.size()));
  }
  close(sink);
  state.counters["bytes/present"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

void OneCell(benchmark::State& state, ColourMode mode) {
  // Each frame changes one cell, a new glyph in a new colour, away from
  // where the last one was drawn.
  const Display base = fullScreenDisplay(pictures::main());
  std::vector<Display> frames(4, base);
  frames[0].page.setCell(40, 12, Cell{0xDB, 0x0E});
  frames[1].page.setCell(40, 12, Cell{0xDB, 0x0E});
  frames[1].page.setCell(10, 20, Cell{0x03, 0x1C});
  frames[2].page.setCell(10, 20, Cell{0x03, 0x1C});
  present(state, mode, frames);
}

void FullPage(benchmark::State& state, ColourMode mode) {
  // The main picture and a gallery picture in turn: every cell may change.
  present(state, mode, {fullScreenDisplay(pictures::main()), fullScreenDisplay(pictures::gallery(1))});
}

BENCHMARK_CAPTURE(OneCell, ansi16, ColourMode::Ansi16);
BENCHMARK_CAPTURE(OneCell, truecolour, ColourMode::TrueColour);
BENCHMARK_CAPTURE(FullPage, ansi16, ColourMode::Ansi16);
BENCHMARK_CAPTURE(FullPage, truecolour, ColourMode::TrueColour);

}  // namespace
}  // namespace vorn

BENCHMARK_MAIN();
