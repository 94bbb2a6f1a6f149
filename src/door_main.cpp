// The door's start: command line, drop file, the caller's folder, then the
// program over the caller's link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "apply/app_file.h"
#include "door_main.h"
#include "door/dropfile.h"
#include "screen/console.h"
#include "state/context.h"
#include "shell/program.h"
#include "state/settings.h"

namespace vorn {

namespace {

// Exit code of a door that cannot start: a bad command line or drop file.
constexpr int kDoorSetupError = 2;

constexpr const char* kAsciiNotice =
    "VORNAPP needs ANSI: please switch your terminal to ANSI emulation and call the door again.\r\n";

// Creates dir if it is not there; an error text when that fails or
// something other than a directory is in the way.
std::string makeDirectory(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  const int err = errno;
  struct stat st {};
  if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return "vornapp: cannot create the folder " + dir + ": " +
         (err == EEXIST ? std::string("something else is in the way") : std::strerror(err));
}

void sendRaw(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      return;
  }
}

}  // namespace

std::variant<DoorOptions, std::string> parseDoorArguments(const std::vector<std::string>& args) {
  DoorOptions o;
  std::size_t i = (!args.empty() && args[0] == "--door") ? 1 : 0;
  for (; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    if (const std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    const bool known = name == "--dropfile" || name == "--dir" || name == "--idle" || name == "--charset";
    if (!known) return "vornapp: unknown door option " + args[i];
    if (!hasValue) {
      if (i + 1 >= args.size()) return "vornapp: " + name + " needs a value";
      value = args[++i];
    }
    if (name == "--dropfile") {
      if (value.empty()) return "vornapp: --dropfile needs a file name";
      o.dropFile = value;
    } else if (name == "--dir") {
      if (value.empty()) return "vornapp: --dir needs a folder name";
      o.dir = value;
    } else if (name == "--idle") {
      char* end = nullptr;
      errno = 0;
      const double m = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(m) || m <= 0 || m > 24 * 60)
        return "vornapp: --idle wants minutes (more than 0, at most 1440), not \"" + value + "\"";
      o.idleMinutes = m;
    } else {
      if (value == "cp437")
        o.glyphs = GlyphEncoding::Cp437;
      else if (value == "utf8")
        o.glyphs = GlyphEncoding::Utf8;
      else if (value == "auto")
        o.detectGlyphs = true;
      else
        return "vornapp: --charset is cp437, utf8 or auto, not \"" + value + "\"";
    }
  }
  return o;
}

int runDoor(const std::vector<std::string>& args) {
  auto parsed = parseDoorArguments(args);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return kDoorSetupError;
  }
  const DoorOptions& opt = std::get<DoorOptions>(parsed);

  DoorLink link;
  DoorLimits limits;
  limits.idleMs = static_cast<long long>(std::llround(opt.idleMinutes * 60000.0));
  std::string saveDir = opt.dir;
  bool ansi = true;
  if (!opt.dropFile.empty()) {
    auto read = readDropFile(opt.dropFile);
    if (auto* e = std::get_if<DropFileError>(&read)) {
      std::fprintf(stderr, "%s\n", e->message(opt.dropFile).c_str());
      return kDoorSetupError;
    }
    const DropFile& d = std::get<DropFile>(read);
    if (d.comm == CommType::Serial) {
      std::fprintf(stderr, "%s\n",
                   DropFileError{1, "comm type 1 (serial) is not supported: the door runs over telnet "
                                    "(comm type 2) or standard I/O (comm type 0)"}
                       .message(opt.dropFile)
                       .c_str());
      return kDoorSetupError;
    }
    if (d.comm == CommType::Telnet) {
      if (d.handle < 0 || ::fcntl(d.handle, F_GETFD) < 0) {
        std::fprintf(stderr, "%s\n",
                     DropFileError{2, "the comm handle " + std::to_string(d.handle) + " is not an open descriptor"}
                         .message(opt.dropFile)
                         .c_str());
        return kDoorSetupError;
      }
      // Anything else open there (a file, a pipe, the board's own standard
      // I/O) would get the caller's page and give no keys.
      struct stat st {};
      if (::fstat(d.handle, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        std::fprintf(stderr, "%s\n",
                     DropFileError{2, "the comm handle " + std::to_string(d.handle) + " is not a socket"}
                         .message(opt.dropFile)
                         .c_str());
        return kDoorSetupError;
      }
      link = DoorLink{d.handle, d.handle, true};
    }
    limits.timeLeftMs = static_cast<long long>(d.minutesLeft) * 60000;
    ansi = d.ansi;
    saveDir = opt.dir + "/" + folderNameFor(d.alias.empty() ? d.realName : d.alias);
  }

  if (!ansi) {
    sendRaw(link.outFd, kAsciiNotice);
    return 0;
  }

  for (const std::string& dir : {opt.dir, saveDir}) {
    if (const std::string e = makeDirectory(dir); !e.empty()) {
      std::fprintf(stderr, "%s\n", e.c_str());
      return kDoorSetupError;
    }
  }

  RunResult result;
  {
    DoorPlatform platform(link, opt.glyphs, limits);
    platform.start();
    if (opt.detectGlyphs) platform.detectGlyphs();
    Console console(platform);
    std::unique_ptr<FileLayer> files = makeSystemFileLayer([&platform] { return platform.breakPending(); });
    Context context(console, *files, buildSettings());
    context.saveDirectory = saveDir;
    context.restrictedNames = true;
    context.doorMode = true;
    result = runVornapp(context);
    platform.finish(result.report);
  }
  if (!result.report.empty()) std::fputs(result.report.c_str(), stderr);  // the board's log
  return result.exitCode;
}

}  // namespace vorn
