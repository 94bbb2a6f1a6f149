// The DOOR32.SYS drop file a bulletin board writes for a door: how the
// caller is connected and who they are.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace vorn {

enum class CommType { Local = 0, Serial = 1, Telnet = 2 };

struct DropFile {
  CommType comm = CommType::Local;
  int handle = -1;        // the inherited descriptor (a connected socket for telnet)
  std::string realName;   // line 6
  std::string alias;      // line 7
  int minutesLeft = 0;    // line 9
  bool ansi = true;       // line 10: 0 is ASCII, anything above some ANSI
  int node = 0;           // line 11
};

// What is wrong with a drop file: the line (0 for the file as a whole) and
// the reason, as one line for standard error.
struct DropFileError {
  int line = 0;
  std::string what;
  std::string message(const std::string& path) const;
};

// Reads the drop file's text: CR LF or LF line ends, lines past 11 ignored.
// Checks what the text alone can tell; the handle is checked by the caller.
std::variant<DropFile, DropFileError> parseDropFile(std::string_view text);

// Reads and parses the file at path.
std::variant<DropFile, DropFileError> readDropFile(const std::string& path);

// The caller's folder name: every character other than a letter, a digit,
// '-' and '_' turned into '_' (so it never holds a path separator and never
// starts with a dot); "_" when there is nothing.
std::string folderNameFor(std::string_view name);

}  // namespace vorn
