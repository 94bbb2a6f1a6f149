// End-to-end runs of the real vornapp binary as a door: over a pipe pair
// (standard I/O) or over a connected socket pair handed over in a
// DOOR32.SYS, its output turned from CP437 (and telnet) into Unicode and
// fed to libvterm, read back cell by cell; every byte it sent kept.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_session.h"
#include "page/screen_image.h"
#include "support/temp_folder.h"

namespace vorn::e2e {

// How the program gets the caller: pipes on standard I/O; a socket pair
// handed over in a DOOR32.SYS (at kSocketFd, standard I/O /dev/null); a
// socket pair on standard I/O; a pty on standard I/O (80x25, cooked until
// the program takes it); a connection the program makes to a port the
// session listens on (--connect); or a TCP connection the session makes
// to a port a program it starts listens on (commandLine: socat).
enum class DoorLinkKind { Pipes, Socket, StdioSocket, Pty, Connect, TcpClient };

struct DoorSessionOptions {
  DoorLinkKind link = DoorLinkKind::Pipes;
  std::string workdir;  // where the drop file goes and the program runs
  std::vector<std::string> extraArgs;  // after --door (and --dropfile)
  bool recordOnStandardError = true;   // adds "--log -" where extraArgs name no --log
  bool dropFile = true;  // a DOOR32.SYS in workdir (comm type 0 over pipes, 2 over the socket)
  // The drop file's lines as they are (in place of the usual ones); the
  // socket's descriptor in the program is kSocketFd.
  std::optional<std::vector<std::string>> dropLines;
  std::string alias = "Joe";
  std::string realName = "Joe Average";
  int minutesLeft = 60;
  int emulation = 1;
  bool utf8 = false;  // the output is UTF-8 already (--charset utf8)
  // A shell command run before the program, in the shell that then
  // becomes the program ("ulimit -f 2"); empty: the program alone.
  std::string shellFirst;
  // Window size the client reports over telnet (NAWS) at once; 0: none.
  int nawsColumns = 0, nawsRows = 0;
  // The drop file's name (the lines go in as they are, CR LF ends).
  std::string dropName = "DOOR32.SYS";
  // A socket pair besides the caller's link, one end in the program at
  // kSocketFd (as a board's own socket to the caller, which the door must
  // leave alone); the session keeps both of its other ends.
  bool spareSocket = false;
  // Whether the client takes telnet commands out of what it shows; by
  // default it does over sockets.
  std::optional<bool> clientTelnet;
  // Pty: standard error is the pty too, as some boards leave it.
  bool stderrOnLink = false;
  // Run this (a path first) in place of the program and its door options.
  std::optional<std::vector<std::string>> commandLine;
  int tcpPort = 0;  // TcpClient: the port to connect to on 127.0.0.1
  // The client answers every cursor position request with where its cursor
  // stands, as BBS clients do (by default it answers none).
  bool answersCursor = false;
  // What the client answers the device attributes request with (empty: nothing).
  std::string attributesAnswer;
};

class DoorSession : public ChildSession {
 public:
  static constexpr int kSocketFd = 7;
  explicit DoorSession(DoorSessionOptions options);
  ~DoorSession();
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  // Bytes as the caller's client sends them (over telnet: as they are, IAC
  // sequences included).
  void send(std::string_view bytes);
  // The caller hangs up: the connection is closed from the client's side.
  void hangUp();

  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);
  // The client's writing side, for a test that writes past what send() waits for.
  int clientWriteFd() const { return toProgram_; }

  // Reads what the program sent, noting when each piece came, without
  // feeding the emulator (cheap: for many sessions at once).
  void readRaw();
  // Feeds the pieces read so far one by one until the condition holds;
  // the time its piece came, or nothing when it does not hold yet.
  std::optional<std::chrono::steady_clock::time_point> catchUp(const std::function<bool()>& condition);

  ScreenCell cell(int x, int y);
  std::string rowText(int y);
  std::string screenText();
  CursorState cursor();
  // Whether the cell looks as the page cell does to the caller: the glyph
  // (the safe one for a control byte over CP437) and the colours, the
  // client's default ones taken as light grey on black, a blank's
  // foreground and blink and a full block's background unseen. The inline
  // flag is accepted for symmetry with E2eSession; a BBS client shows both
  // phases alike.
  bool shows(int x, int y, vorn::Cell expected, bool inlinePhase = false);
  bool matches(const ScreenImage& image, int top = 1, int bottom = 25, bool inlinePhase = false,
               std::string* why = nullptr);
  std::string dump();

  // Every byte the program sent, as it came over the link.
  const std::string& wire() const { return wire_; }
  // What standard error got.
  std::string errorText();
  const std::string& dropFilePath() const { return dropFile_; }
  // The board's end of the spare socket, and what is still waiting unread
  // at the program's end (read after the program has ended).
  int spareSocket() const { return spareBoard_; }
  std::string unreadOnSpareSocket();
  // The program's side has closed the link (end of file read).
  bool linkClosed() const { return linkClosed_; }

 private:
  struct Terminal;
  void readAvailable(int timeoutMs) override;
  // Answers the requests among the bytes read since the last call.
  void answerRequests();

  DoorSessionOptions opt_;
  std::unique_ptr<Terminal> term_;
  int toProgram_ = -1;    // the client's writing side
  int fromProgram_ = -1;  // the client's reading side (the same socket for telnet)
  int errPipe_ = -1;
  std::string dropFile_;
  int spareBoard_ = -1, spareDoor_ = -1;
  bool linkClosed_ = false;
  std::string wire_;
  std::size_t scanned_ = 0;  // wire_ looked through for requests up to here
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> unfed_;
  std::string err_;
};

// Writes a drop file with the given lines (CR LF ends); returns its path.
std::string writeDropFile(const std::string& dir, const std::vector<std::string>& lines,
                          const std::string& name = "DOOR32.SYS");

// A temporary folder, removed with everything in it at the end.
using TempDir = TempFolder;

}  // namespace vorn::e2e
