// The door's run: its command line, the drop file, the caller's folder and
// the program over a DoorPlatform.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "door/door.h"

namespace vorn {

// Whether the caller's link speaks telnet: as the link tells (a socket
// does), or as the sysop says.
enum class TelnetChoice { Auto, Yes, No };

// The door's command line.
// What a call takes the same way from the door's and the web door's
// command line: where the files go, the idle limit and the sysop's record.
struct CallOptions {
  std::string dir = ".";
  double idleMinutes = 10;
  std::string logFile;        // the sysop's record, appended to (- standard error)
  std::string notifyProgram;  // run after each save; empty: none
};

// Takes one of CallOptions' options (--dir, --idle, --log, --notify) with
// its value: nothing when `name` is none of them, else the error line for
// standard error, empty when the value was taken. shown: the value as a
// report shows it.
std::optional<std::string> takeCallOption(const std::string& name, const std::string& value,
                                          const std::string& shown, CallOptions& options);

struct DoorOptions : CallOptions {
  std::string dropFile;  // empty: none (standard I/O, files in dir itself)
  GlyphEncoding glyphs = GlyphEncoding::Cp437;
  bool review = false;  // --review: the sysop's list of the applications below dir
  bool detectGlyphs = false;  // --charset auto: asked of the caller's terminal
  bool charsetGiven = false;  // --charset was given; else the board decides (see charsetFor)
  TelnetChoice telnet = TelnetChoice::Auto;
  int connectPort = 0;        // the board listens there on 127.0.0.1 for the door; 0: it does not
};

// The options after "--door"; an error is the line for standard error.
std::variant<DoorOptions, std::string> parseDoorArguments(const std::vector<std::string>& args);

struct DropFile;

// Whether the caller's charset is asked of their terminal when --charset
// is not given: where no board converts CP437 for the caller, that is
// without a drop file (a bare socket, the socat line) and on WWIV (its
// DOOR32.SYS names it on line 4; CHAIN.TXT only WWIV writes). Elsewhere the
// board converts, and the door sends CP437.
bool asksForCharset(const DoorOptions& options, const DropFile* drop);

// The word of --charset as the glyphs sent; nothing for an unknown one.
std::optional<GlyphEncoding> parseCharset(const std::string& word);

// The door's entry: `vornapp --door [--dropfile FILE|FOLDER] [--dir DIR]
// [--idle MINUTES] [--charset cp437|utf8|auto] [--telnet yes|no]
// [--connect PORT] [--log FILE] [--notify PROGRAM] [--review]` (args as
// given after the program name, "--door" first). Returns the exit code.
int runDoor(const std::vector<std::string>& args);

// One browser caller, relayed to the door over a local socket: no telnet,
// no drop file, UTF-8 glyphs; saves go to dir/name/NAME.VAF, and the
// record names the call and the peer it came from.
// dir: the folder the calls' folders are made in; logFile empty or -:
// the record on standard error.
struct WebCall : CallOptions {
  int fd = -1;              // the caller's keys in, the door's bytes out
  std::string name;         // the call's own name (and folder)
  std::string peer;         // where the call came from, for the record
};

// The door over call.fd, as a door over a socket runs; the exit code.
int runWebCall(const WebCall& call);

}  // namespace vorn
