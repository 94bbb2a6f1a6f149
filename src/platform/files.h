// The file layer: the primitive file steps as the system calls give them,
// behind an interface so that tests can make any step fail; the one safe
// writer over it; and the one way a report shows a file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The folder a step's name is taken in: an open folder's descriptor, or
// kWorkingFolder, where a name is a path as the user gave it.
inline constexpr int kWorkingFolder = -100;

// What lstat (or fstat) tells of a file.
struct FileStatus {
  bool exists = false;
  bool isLink = false;
  bool isDirectory = false;
  bool isRegular = false;
  unsigned mode = 0;  // permission bits, 07777
  unsigned uid = 0, gid = 0;
  unsigned links = 1;  // names of the file (hard links)
  std::uint64_t size = 0;
  std::time_t modified = 0;
};

// The primitive file steps, modelled on the system calls. Every call that
// can fail returns a negative error number (-errno) when it does. Steps that
// take a folder find name in it and never follow a symbolic link at name.
class FileLayer {
 public:
  virtual ~FileLayer() = default;

  // Creates name for writing; fails with -EEXIST if anything is there (a
  // link too). The mode is what an ordinary new file gets (0666 less the
  // umask).
  virtual int createExclusive(int folder, const std::string& name) = 0;
  // Opens an existing file for writing, neither creating nor truncating it;
  // links are followed. Never waits: a FIFO without a reader fails (-ENXIO).
  virtual int openExisting(const std::string& path) = 0;
  // Bytes stored (fewer than n when the device filled up), or -errno.
  virtual long write(int fd, const void* data, std::size_t n) = 0;
  virtual int truncate(int fd, std::size_t length) = 0;
  // Gives the open file the owner, the group and the permission bits of
  // another; -EPERM where this process may not give the owner or the group.
  virtual int copyOwnerAndMode(int fd, const FileStatus& from) = 0;
  virtual int flush(int fd) = 0;  // fsync
  virtual int close(int fd) = 0;
  // Renames from to to, both in folder. Without replace, a to that exists
  // stays and the rename fails with -EEXIST.
  virtual int rename(int folder, const std::string& from, const std::string& to, bool replace) = 0;
  virtual int unlink(int folder, const std::string& name) = 0;

  // lstat: a name that is not there is no failure (exists stays false).
  virtual int status(int folder, const std::string& name, FileStatus& out) = 0;
  // fstat of an open file.
  virtual int statusOf(int fd, FileStatus& out) = 0;
  virtual int readLink(const std::string& path, std::string& target) = 0;
  // 0 when this process may open the existing path for writing.
  virtual int mayWrite(const std::string& path) = 0;
  // Opens the folder name (for steps in it), made first (0777 less the
  // umask) when create is set and nothing is there. A link at name is
  // followed only when followLink is set, else it fails with -ELOOP; any
  // other thing that is no folder fails with -ENOTDIR.
  virtual int openFolder(int folder, const std::string& name, bool create, bool followLink) = 0;

  // Opens path read-only; the empty name stands for the standard input.
  // Without followLink a symbolic link at path fails with -ELOOP.
  virtual int openRead(const std::string& path, bool followLink) = 0;
  int openRead(const std::string& path) { return openRead(path, true); }
  // Up to n bytes; fewer only where the source ends (a terminal gives the
  // line typed, up to its Enter). -errno on failure.
  virtual long read(int fd, void* data, std::size_t n) = 0;
};

// The layer over the system calls. A wait that a signal interrupts (an open
// or a read blocked on a FIFO, a pipe or the terminal) is taken up again
// unless stopWaiting says to give up; it then fails with -EINTR.
std::unique_ptr<FileLayer> makeSystemFileLayer(std::function<bool()> stopWaiting = {});

// The one write-all: all of bytes to fd, going on after a signal or a
// partial write; gives up at the first error (a line to a log or a caller:
// nothing to undo). A descriptor set not to block that is full (EAGAIN) is
// waited on until it takes more where waitWhenFull is set (the terminal:
// what it is sent must arrive whole), and is an error otherwise.
void writeWhole(int fd, std::string_view bytes, bool waitWhenFull = false);

// The directory part of path, with its slash; empty for a bare name.
std::string directoryOf(const std::string& path);

// One file found below a folder whose name ends in ".VAF" (any case), as
// lstat sees it: a link is reported, never followed.
struct FoundFile {
  std::string path;  // relative to the folder searched, '/' between levels
  bool regular = false;
  bool link = false;
  long long size = 0;
  std::time_t modified = 0;
  // A folder below the one searched that could not be read (path ends in
  // '/'), with the errno of the failed open; its files are not known.
  int folderError = 0;
};

// How far a search goes: folder levels below the one searched, directory
// entries looked at in all, files kept.
struct SearchLimits {
  int depth = 8;
  std::size_t entries = 200000;
  std::size_t found = 10000;
};

struct FileSearch {
  std::vector<FoundFile> files;  // newest first, then by path
  int error = 0;                 // errno when the folder itself cannot be read
  bool complete = true;          // false when the depth or entries limit stopped the search
  std::size_t leftOut = 0;       // older files found beyond the limit of files kept
};

// The application files below dir at any depth up to the limits. Names
// that start with '.' are passed over, folders too; no symbolic link is
// followed below dir. Where more files are found than the limit keeps, the
// newest are kept and the rest counted. A folder that cannot be read is
// among the files, with its error, so that a list can name it.
FileSearch findApplicationFiles(const std::string& dir, const SearchLimits& limits = {});
// Where a file written safely waits before its rename over target: the
// target's directory, under a hidden name of its own (attempt numbers the
// tries), no longer than a directory entry may be.
std::string temporaryName(const std::string& target, int attempt);

// Why a safe write failed: the step, the error number, and for a write
// that stored less than it was given, how much of it was stored.
struct WriteFailure {
  enum class Step { Create, Mode, Write, Flush, Close, Rename } step;
  int error = 0;           // errno; ENOSPC for a write that stored less
  long stored = -1;        // >= 0: the short write's count, of `given`
  std::size_t given = 0;
};

// The one piece writer: the pieces through fd one after the other; the
// first that fails (the write's error, or ENOSPC with the count for one the
// device stored only part of) as a failure at Step::Write.
[[nodiscard]] std::optional<WriteFailure> writePieces(FileLayer& files, int fd,
                                                      std::initializer_list<std::string_view> pieces);

// The one safe writer. Writes the pieces to name in folder under a
// temporary name beside it, flushed, closed, then renamed to name: name
// holds its old file or the whole new one, never a part, and a failure
// leaves no temporary file. With replace unset, a file that appeared at
// name meanwhile stays and the write fails at the rename with EEXIST. With
// like, the new file first takes like's owner and permission bits; a
// failure there (EPERM where they cannot be given) ends the write at
// Step::Mode, nothing left behind. A temporary name already taken is passed
// over.
[[nodiscard]] std::optional<WriteFailure> writeSafely(FileLayer& files, int folder, const std::string& name,
                                                      std::initializer_list<std::string_view> pieces,
                                                      bool replace, const FileStatus* like = nullptr);

// A name as a report shows it, on the terminal or in a log: printable
// characters of the text's encoding (UTF-8 when utf8, else ASCII) as they
// are, control bytes (C0, DEL, C1), bytes invalid in that encoding and the
// backslash escaped (\x1b, \\).
std::string visibleName(std::string_view name, bool utf8);
// The same in the user's locale's encoding.
std::string visibleName(std::string_view name);
// The length of the well-formed UTF-8 sequence of a printable character at
// s[i] (no C1 control), 0 where there is none.
std::size_t utf8TextLength(std::string_view s, std::size_t i);
// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) encodes text as UTF-8.
bool localeIsUtf8();

}  // namespace vorn
