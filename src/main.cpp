// Entry point: the program on the controlling terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apply/app_file.h"
#include "export/commands.h"
#include "platform/capabilities.h"
#include "platform/signals.h"
#include "door_main.h"
#include "web_main.h"
#include "review/review.h"
#include "platform/terminal.h"
#include "screen/console.h"
#include "state/context.h"
#include "shell/program.h"
#include "state/settings.h"

namespace {

// Exit code when there is no terminal to run on; no other way out uses it.
constexpr int kNoTerminal = 254;
// Exit code of a command line or folder that is refused.
constexpr int kBadCommandLine = 2;

constexpr const char* kUsage =
    "Usage: vornapp                  fill in an application, save it as NAME.VAF\n"
    "       vornapp VIEW [FILE]      show a saved application (standard input\n"
    "                                without FILE), behind the viewing password\n"
    "       vornapp --door [--dropfile FILE|FOLDER] [--dir DIR] [--idle MINUTES]\n"
    "                      [--charset cp437|utf8|auto] [--telnet yes|no]\n"
    "                      [--connect PORT] [--log FILE] [--notify PROGRAM]\n"
    "                                run as a door of a bulletin board: DOOR32.SYS,\n"
    "                                DOOR.SYS, DORINFOn.DEF or CHAIN.TXT, files to\n"
    "                                DIR/ALIAS/, a record of each save and call\n"
    "       vornapp --web [ADDR:]PORT [--dir DIR] [--idle MINUTES] [--log FILE]\n"
    "                     [--notify PROGRAM] [--callers N] [--origin URL]...\n"
    "                                the door in a browser at http://ADDR:PORT/\n"
    "                                (ADDR 127.0.0.1 unless given), each caller's\n"
    "                                files in DIR/web/CALL/\n"
    "       vornapp --export FILE.VAF OUT [--force] [--password-file F] [--scale N]\n"
    "                                the application as OUT.bin, .ans, .png or -\n"
    "                                (standard output), behind the password\n"
    "       vornapp --list [DIR] [--password-file F]\n"
    "                                the applications in DIR and below it, at\n"
    "                                any depth, with their paths in DIR\n"
    "       vornapp --review [DIR]   the applications below DIR (default .) in a\n"
    "                                list, each shown behind the viewing password;\n"
    "                                --door --review [--dir DIR] does it as a door\n"
    "       vornapp --export-picture [NAME OUT]\n"
    "                                a built-in picture; without NAME, the list\n"
    "       vornapp --help | --version\n"
    "\n"
    "The VORN Application Maker 3.00 runs on the controlling terminal (/dev/tty)\n"
    "at 80x25 or more. Keys:\n"
    "  start-up question  Y or N, then Enter\n"
    "  menu bar           Left, Right move; Enter opens the pull-down\n"
    "  pull-down          Up, Down (Home, End, PgUp, PgDn) move; Enter chooses;\n"
    "                     Esc closes; Left, Right open the neighbouring one\n"
    "  form fields        type over; Left, Right, Home, End move; Backspace,\n"
    "                     Delete delete; Ctrl-X empties; Enter accepts; Esc undoes\n"
    "  pages, pictures    Enter when \"Tap ENTER\" blinks\n"
    "  anywhere           Ctrl-C ends at once (exit 255); Ctrl-Z suspends\n"
    "\n"
    "Exit codes: 0 done, 5 the question was answered N, 255 Ctrl-C,\n"
    "254 no terminal (or TERM unset or dumb), 1 a wrong password (--export,\n"
    "--list), 2 a bad drop file, output or folder (--door, --export, --review),\n"
    "128+n signal n, any other: the number of a failed file operation.\n"
    "\n"
    "Environment: TERM (terminfo entry), COLORTERM=truecolor|24bit,\n"
    "VORNAPP_COLOURS=16|256|24bit (colour mode), ESCDELAY (ms a lone Esc waits).\n"
    "See vornapp(1).\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  vorn::signals::ignoreFileSizeLimit();
  if (!args.empty() && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::fputs("vornapp 3.00 (VORN Application Maker)\n", stdout);
    return 0;
  }

  if (!args.empty() && args[0] == "--door") return vorn::runDoor(args);
  if (!args.empty() && args[0] == "--web") return vorn::runWeb(args);
  if (std::optional<int> code = vorn::art::runArtCommand(args, vorn::buildSettings())) return *code;

  // --review [DIR]: the sysop's list on this terminal.
  const bool review = !args.empty() && args[0] == "--review";
  const std::string reviewDir = review && args.size() > 1 ? args[1] : ".";
  if (review) {
    if (args.size() > 2) {
      std::fputs("vornapp: usage: vornapp --review [DIR]\n", stderr);
      return kBadCommandLine;
    }
    if (const std::string refusal = vorn::reviewRefusal(reviewDir); !refusal.empty()) {
      std::fprintf(stderr, "%s\n", refusal.c_str());
      return kBadCommandLine;
    }
  }

  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0 || !isatty(tty)) {
    std::fprintf(stderr, "vornapp: needs a terminal, and /dev/tty cannot be opened (%s)\n",
                 std::strerror(tty < 0 ? errno : ENOTTY));
    return kNoTerminal;
  }
  if (const std::string refusal = vorn::terminalRefusal(std::getenv("TERM")); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    close(tty);
    return kNoTerminal;
  }

  vorn::RunResult result;
  {
    vorn::TerminalPlatform platform(tty);
    if (review) {
      const vorn::ProgramEnd end = vorn::runReview(platform, reviewDir, vorn::buildSettings());
      result = vorn::RunResult{end.code, end.report};
    } else {
      vorn::Console console(platform);
      std::unique_ptr<vorn::FileLayer> files = vorn::makeSystemFileLayer([&platform] { return platform.breakPending(); });
      vorn::Context context(console, *files, vorn::buildSettings(), args);
      result = vorn::runVornapp(context);
    }
    platform.restore();
  }
  close(tty);
  if (!result.report.empty()) {
    std::fwrite(result.report.data(), 1, result.report.size(), stdout);
    std::fflush(stdout);
  }
  return result.exitCode;
}
