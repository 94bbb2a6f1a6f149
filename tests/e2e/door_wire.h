// Checks on the bytes a door sends: only the ANSI-BBS subset that BBS
// clients render.
#pragma once

#include <string>
#include <string_view>

namespace vorn::e2e {

// The data bytes of a telnet stream: commands taken out, IAC IAC as 255.
std::string telnetData(std::string_view wire);

// The first escape sequence or control byte outside the subset, described;
// empty when there is none. Allowed: the sequences of the writer's list
// (seq::ansiBbs, the cursor position request included), and of the
// controls CR, LF, BEL (the beeps) besides ESC.
std::string firstOutsideSubset(std::string_view data);

}  // namespace vorn::e2e
