// The file layer: the primitive file steps as the system calls give them,
// behind an interface so that tests can make any step fail.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vorn {

// What lstat tells of a path.
struct FileStatus {
  bool exists = false;
  bool isLink = false;
  bool isDirectory = false;
  bool isRegular = false;
  unsigned mode = 0;  // permission bits, 07777
  unsigned uid = 0, gid = 0;
  unsigned links = 1;  // names of the file (hard links)
};

// The primitive file steps, modelled on the system calls. Every call that
// can fail returns a negative error number (-errno) when it does.
class FileLayer {
 public:
  virtual ~FileLayer() = default;

  // Creates path for writing; fails with -EEXIST if anything is there. The
  // mode is what an ordinary new file gets (0666 less the umask).
  virtual int createExclusive(const std::string& path) = 0;
  // Opens an existing file for writing, neither creating nor truncating it.
  virtual int openExisting(const std::string& path) = 0;
  // Bytes stored (fewer than n when the device filled up), or -errno.
  virtual long write(int fd, const void* data, std::size_t n) = 0;
  virtual int truncate(int fd, std::size_t length) = 0;
  // Gives the open file the owner, the group and the permission bits of
  // another; -EPERM where this process may not give the owner or the group.
  virtual int copyOwnerAndMode(int fd, const FileStatus& from) = 0;
  virtual int flush(int fd) = 0;  // fsync
  virtual int close(int fd) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;

  // lstat: a path that is not there is no failure (exists stays false).
  virtual int status(const std::string& path, FileStatus& out) = 0;
  virtual int readLink(const std::string& path, std::string& target) = 0;
  // 0 when this process may open the existing path for writing.
  virtual int mayWrite(const std::string& path) = 0;

  // Opens path read-only; the empty name stands for the standard input.
  virtual int openRead(const std::string& path) = 0;
  // Up to n bytes; fewer only where the source ends (a terminal gives the
  // line typed, up to its Enter). -errno on failure.
  virtual long read(int fd, void* data, std::size_t n) = 0;
};

// The layer over the system calls. A wait that a signal interrupts (an open
// or a read blocked on a FIFO, a pipe or the terminal) is taken up again
// unless stopWaiting says to give up; it then fails with -EINTR.
// Where a file written safely waits before its rename over target: the
// target's directory, under a hidden name of its own (attempt numbers the
// tries), no longer than a directory entry may be.
std::string temporaryName(const std::string& target, int attempt);

std::unique_ptr<FileLayer> makeSystemFileLayer(std::function<bool()> stopWaiting = {});

// The directory part of path, with its slash; empty for a bare name.
std::string directoryOf(const std::string& path);

}  // namespace vorn
