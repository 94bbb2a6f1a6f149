// What an open descriptor leads to, as far as a caller's line goes: a
// socket, a pipe (or FIFO), a terminal, something else (a file, /dev/null),
// or nothing open. Told by fstat(2) and isatty(3), in that order, so a
// socket or pipe is never asked whether it is a terminal.
#pragma once

namespace vorn {

enum class FdKind { Closed, Socket, Terminal, Pipe, Other };

FdKind descriptorKind(int fd);

}  // namespace vorn
