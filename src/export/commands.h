// The command-line tools around application files and pictures:
//
//   vornapp --export FILE.VAF OUT [--force] [--scale N] [--password-file F]
//   vornapp --list [DIR] [--password-file F]
//   vornapp --export-picture [NAME OUT [--force] [--scale N]]
//
// OUT's extension picks the kind (.bin, .ans, .png; "-" the standard output
// as UTF-8 ANSI text). Applications are shown only behind the viewing
// password. Exit codes: 0 done, 1 no or a wrong password, 2 anything else
// refused (arguments, files); every refusal is one line on standard error.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "state/settings.h"

namespace vorn::art {

inline constexpr int kWrongPassword = 1;
inline constexpr int kRefused = 2;

// Where the viewing password is typed: the controlling terminal.
class PasswordTerminal {
 public:
  virtual ~PasswordTerminal() = default;
  // Shows the prompt and reads one line without echo; nullopt when there is
  // no terminal or the entry was abandoned (Ctrl-C, Ctrl-D, end of input).
  virtual std::optional<std::string> ask(std::string_view prompt) = 0;
  // One line of text on the terminal.
  virtual void tell(std::string_view line) = 0;
};

// The controlling terminal (/dev/tty), opened when first asked.
std::unique_ptr<PasswordTerminal> makeControllingTerminal();

struct CommandStreams {
  std::ostream& out;
  std::ostream& err;
  PasswordTerminal& terminal;
  FileLayer* fileLayer = nullptr;  // the files written and read; none given: the system's
  FileLayer& files() const { return *fileLayer; }
};

// Runs the command that args names; nullopt when args[0] names none of them.
std::optional<int> runArtCommand(const std::vector<std::string>& args, const Settings& settings,
                                 CommandStreams io);

// The same on the process's own standard output, error and terminal.
std::optional<int> runArtCommand(const std::vector<std::string>& args, const Settings& settings);

// Whether entry, letters made upper case, is the viewing password.
bool isViewingPassword(std::string entry, const Settings& settings);

}  // namespace vorn::art
