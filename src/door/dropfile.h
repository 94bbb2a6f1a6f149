// The drop files a bulletin board writes for a door: who the caller is, how
// long they may stay, whether their client shows ANSI and, in DOOR32.SYS,
// how they are connected. DOOR32.SYS, DOOR.SYS (the 52-line form and the
// short 31-line one), DORINFOn.DEF and WWIV's CHAIN.TXT, told apart by name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorn {

enum class DropFormat { Door32, DoorSys, DorInfo, ChainTxt };

enum class CommType { Local = 0, Serial = 1, Telnet = 2 };

struct DropFile {
  DropFormat format = DropFormat::Door32;
  std::string path;  // the file read (a folder or a name in another case resolved)
  // DOOR32.SYS only: line 1, and line 2 as written (read with commHandle,
  // only when the door takes the caller from it). The other formats carry
  // no handle: the caller is on standard I/O.
  CommType comm = CommType::Local;
  std::string handleLine;
  std::string board;     // DOOR32.SYS line 4: the board's name and version
  std::string realName;  // the caller's real name
  std::string alias;     // the caller's alias (empty where the format has none)
  long long secondsLeft = -1;  // the caller's time left; -1 unknown
  bool ansi = true;
  int node = -1;  // -1: the format names none
  // A socket handed over in DOOR32.SYS carries telnet, except where the
  // board speaks telnet with the client itself (see parseDropFile).
  bool socketSpeaksTelnet = true;

  // The name a caller goes by: the alias, else the real name.
  const std::string& callerName() const { return alias.empty() ? realName : alias; }
};

// Shows a name or a line from a file in a report (control bytes escaped).
using ReportName = std::function<std::string(std::string_view)>;

// What is wrong with a drop file: the file, the line (0 for the file as a
// whole), the fault and, where there is one, the offending text as written.
struct DropFileError {
  int line = 0;
  std::string what;
  std::optional<std::string> text;
  std::string file;  // set by readDropFile
  // One line for the sysop's record: "vornapp: drop file FILE, line N:
  // WHAT: "TEXT"", the text cut to its first few characters.
  std::string message(const std::string& path, const ReportName& shown) const;
  // The same for the caller: which line and what is wrong with it, no
  // name and nothing of the file's content.
  std::string callerMessage() const;
};

// The format a file's name gives, in any letter case: DOOR32.SYS, DOOR.SYS,
// DORINFOn.DEF, CHAIN.TXT; nothing for another name.
std::optional<DropFormat> dropFormatNamed(std::string_view fileName);
// The node a DORINFOn.DEF's name gives: 1-9, 0 for node 10, A-Z for 11-36
// (QuickBBS, RemoteAccess); -1 for other names.
int dorInfoNode(std::string_view fileName);

// Parses the text of a drop file of the given format (CR LF or LF line
// ends; lines past the last one used are ignored). nameNode is the node the
// file's name gives (DORINFOn.DEF), -1 for none.
std::variant<DropFile, DropFileError> parseDropFile(std::string_view text, DropFormat format = DropFormat::Door32,
                                                    int nameNode = -1);

// The DOOR32.SYS comm handle (line 2): a descriptor, a negative number as
// written for none (a board that hands the caller over on standard I/O
// writes -1), or the fault.
std::variant<int, DropFileError> commHandle(const DropFile& d);

// Reads the drop file at path: a file, or a folder holding one (DOOR32.SYS
// first, then DOOR.SYS, DORINFOn.DEF and CHAIN.TXT). Names are matched in
// any letter case; a name not among them is read as a DOOR32.SYS. Only a
// regular file is read, never more than a bounded number of bounded lines.
std::variant<DropFile, DropFileError> readDropFile(const std::string& path);


}  // namespace vorn
