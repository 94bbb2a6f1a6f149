// The application file: a fixed 62-byte header and the 4000-byte image of
// the page, raw. Writing and reading go through a small file layer so that
// every step's failure can be provoked in tests.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "screen/console.h"
#include "screen/screen_image.h"

namespace vorn {

// The header text and the end-of-file mark (byte 26).
inline constexpr std::string_view applicationFileHeader{
    "VORN Application File, created by VORNAPP v3.00 (coded by RZ)\x1a", 62};
inline constexpr std::size_t kApplicationFileBytes = 62 + kImageBytes;

// Exit codes of a failed transfer; refused opens and closes give errno.
inline constexpr int kShortReadError = 100;
inline constexpr int kShortWriteError = 101;

// The primitive file steps, modelled on the system calls. Every call that
// can fail returns a negative error number (-errno) when it does.
class FileLayer {
 public:
  virtual ~FileLayer() = default;

  // Creates path for writing; fails with -EEXIST if anything is there. The
  // mode is what an ordinary new file gets (0666 less the umask).
  virtual int createExclusive(const std::string& path) = 0;
  // Bytes stored (possibly fewer than n), or -errno.
  virtual long write(int fd, const void* data, std::size_t n) = 0;
  virtual int flush(int fd) = 0;  // fsync
  virtual int close(int fd) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;

  // Opens path read-only; the empty name stands for the standard input.
  virtual int openRead(const std::string& path) = 0;
  // Up to n bytes; fewer only where the source ends (a terminal gives one
  // read's worth). -errno on failure.
  virtual long read(int fd, void* data, std::size_t n) = 0;
};

std::unique_ptr<FileLayer> makeSystemFileLayer();

// Writes name + ".VAF": header, then image. The file is written under a
// temporary name beside the target, flushed and renamed over it, so a
// failure leaves neither a partial file nor a damaged older one. Throws
// ProgramEnd with the error number on failure.
void writeApplicationFile(FileLayer& files, const std::string& name, const ScreenImage& image);

// Reads the file (the empty name: standard input), drops the 62 header
// bytes unexamined and reads the next 4000 straight onto the page; nothing
// after them is read. Throws ProgramEnd with the error number on failure,
// with whatever image bytes arrived already on the page.
void readApplicationFile(FileLayer& files, const std::string& fileName, Console& console);

}  // namespace vorn
