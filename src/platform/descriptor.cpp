// The kind of a descriptor: fstat's file type first, then isatty for the
// character devices that are terminals.
#include "platform/descriptor.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

FdKind descriptorKind(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FdKind::Closed;
  if (S_ISSOCK(st.st_mode)) return FdKind::Socket;
  if (S_ISFIFO(st.st_mode)) return FdKind::Pipe;
  if (::isatty(fd) != 0) return FdKind::Terminal;
  return FdKind::Other;
}

}  // namespace vorn
