// The application file reader with any content of any length, from a file
// or through a FIFO written in pieces: the page holds exactly the image
// bytes that arrived (the rest of it untouched), and a file shorter than an
// application ends with error 100.
//
// Input: byte 0 picks the source (bit 0: FIFO) and how the writer cuts the
// content into pieces (bits 1-7); the rest is the content. Run with a
// max_len above 4062, e.g. -max_len=9000.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "apply/app_file.h"
#include "support/headless.h"
#include "screen/console.h"

namespace {

struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/vornapp-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    file = dir + "/APP.VAF";
    fifo = dir + "/FIFO";
    if (::mkfifo(fifo.c_str(), 0600) != 0) std::abort();
    std::signal(SIGPIPE, SIG_IGN);  // the reader stops after 4062 bytes
  }
  ~Scratch() {
    ::unlink(file.c_str());
    ::unlink(fifo.c_str());
    ::rmdir(dir.c_str());
  }
  std::string dir, file, fifo;
};

// What the page holds before the read: a pattern no image byte is bound to
// repeat by chance at every offset.
vorn::ScreenImage before() {
  vorn::ScreenImage img;
  for (std::size_t i = 0; i < img.bytes.size(); ++i) img.bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return img;
}

void writePieces(const std::string& path, const std::uint8_t* data, std::size_t n, unsigned cut) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  unsigned step = 0;
  while (done < n) {
    // Piece sizes from 1 byte up, varied by the cut pattern.
    std::size_t piece = cut == 0 ? n - done : 1 + ((cut * 2654435761u + step++ * 40503u) % (cut * 64u));
    if (piece > n - done) piece = n - done;
    ssize_t k = ::write(fd, data + done, piece);
    if (k <= 0) break;  // the reader has gone
    done += static_cast<std::size_t>(k);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  if (size == 0) return 0;
  const bool throughFifo = (data[0] & 1) != 0;
  const unsigned cut = data[0] >> 1;
  const std::uint8_t* content = data + 1;
  const std::size_t n = size - 1;

  vorn::HeadlessPlatform platform;
  vorn::Console console(platform);
  console.page() = before();
  auto files = vorn::makeSystemFileLayer();

  std::thread writer;
  std::string path;
  if (throughFifo) {
    path = scratch.fifo;
    writer = std::thread([&] { writePieces(path, content, n, cut); });
  } else {
    path = scratch.file;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, content, n) != static_cast<ssize_t>(n)) std::abort();
    ::close(fd);
  }

  int code = 0;
  std::string report;
  try {
    vorn::readApplicationFile(*files, path, console);
  } catch (const vorn::ProgramEnd& end) {
    code = end.code;
    report = end.report;
  }
  if (writer.joinable()) writer.join();

  const std::size_t whole = vorn::kApplicationFileBytes;
  const std::size_t arrived = n > 62 ? std::min(n, whole) - 62 : 0;
  const vorn::ScreenImage old = before();
  const auto& page = console.page().bytes;
  if (n >= whole) {
    if (code != 0) std::abort();
  } else {
    if (code != vorn::kShortReadError) std::abort();
    if (report.rfind("vornapp: error 100 reading ", 0) != 0) std::abort();
    if (report.find("it ends after " + std::to_string(n) + " of 4062 bytes") == std::string::npos) std::abort();
  }
  if (std::memcmp(page.data(), content + 62 * (n > 62), arrived) != 0) std::abort();
  if (std::memcmp(page.data() + arrived, old.bytes.data() + arrived, page.size() - arrived) != 0) std::abort();
  return 0;
}
