// The door's start: command line, drop file, the caller's folder, then the
// program over the caller's link.
#include <fcntl.h>
#include <limits.h>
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
#include "review/review.h"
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

// The folder above path ("." for a bare name, "/" at the top).
std::string parentOf(const std::string& path) {
  const std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  const std::size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return ".";
  const std::size_t keep = path.find_last_not_of('/', slash);
  return keep == std::string::npos ? "/" : path.substr(0, keep + 1);
}

// Why the first save could not make or use the caller's folder, told
// before the caller begins (empty: nothing stands in the way). Nothing is
// made here: the folders come with the first save, so a caller who only
// looks leaves none behind. The deepest level there must be a folder this
// process may make the rest in, or save in.
std::string callerFolderTrouble(const std::string& dir, const std::string& callerFolder) {
  const std::string path = callerFolder.empty() ? dir : dir + "/" + callerFolder;
  auto trouble = [&](const std::string& why) { return "vornapp: cannot create the folder " + visibleName(path) + ": " + why; };
  if (callerFolder.size() > NAME_MAX) return trouble(std::strerror(ENAMETOOLONG));
  std::string level = path;
  for (int depth = 0; depth < 256; ++depth) {
    struct stat st {};
    // The caller's folder is never a link; the board's own levels may be.
    const bool callers = !callerFolder.empty() && depth == 0;
    if ((callers ? ::lstat(level.c_str(), &st) : ::stat(level.c_str(), &st)) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        return level == path ? trouble("something else is in the way")
                             : trouble(visibleName(level) + " is in the way");
      }
      if (::access(level.c_str(), W_OK | X_OK) != 0) return trouble(visibleName(level) + ": " + std::strerror(errno));
      return {};
    }
    // Missing, or under something that is no folder: look one level up.
    if (errno != ENOENT && errno != ENOTDIR) return trouble(std::strerror(errno));
    level = parentOf(level);
  }
  return trouble(std::strerror(ELOOP));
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

// The sysop's review of the folder over the caller's link; it makes no
// folder and writes no file.
int reviewOverDoor(const DoorLink& link, GlyphEncoding glyphs, const DoorLimits& limits, const std::string& dir) {
  if (const std::string refusal = reviewRefusal(dir); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return kDoorSetupError;
  }
  DoorPlatform platform(link, glyphs, limits);
  platform.start();
  const ProgramEnd end = runReview(platform, dir, buildSettings());
  platform.finish(end.report);
  if (!end.report.empty()) std::fputs(end.report.c_str(), stderr);  // the board's log
  return end.code;
}

}  // namespace

std::variant<DoorOptions, std::string> parseDoorArguments(const std::vector<std::string>& args) {
  DoorOptions o;
  std::size_t i = (!args.empty() && args[0] == "--door") ? 1 : 0;
  for (; i < args.size(); ++i) {
    std::string name = args[i];
    if (name == "--review") {
      o.review = true;
      continue;
    }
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
  std::string callerFolder;  // none without a drop file: the files go in opt.dir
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
    callerFolder = callerFolderName(d.alias.empty() ? d.realName : d.alias);
  }

  if (!ansi) {
    sendRaw(link.outFd, kAsciiNotice);
    return 0;
  }

  if (opt.review) return reviewOverDoor(link, opt.glyphs, limits, opt.dir);

  if (const std::string e = callerFolderTrouble(opt.dir, callerFolder); !e.empty()) {
    std::fprintf(stderr, "%s\n", e.c_str());
    return kDoorSetupError;
  }

  RunResult result;
  {
    DoorPlatform platform(link, opt.glyphs, limits);
    platform.start();
    if (opt.detectGlyphs) platform.detectGlyphs();
    Console console(platform);
    std::unique_ptr<FileLayer> files = makeSystemFileLayer([&platform] { return platform.breakPending(); });
    Context context(console, *files, buildSettings());
    context.saveDirectory = opt.dir;
    context.callerFolder = callerFolder;
    context.restrictedNames = true;
    context.doorMode = true;
    result = runVornapp(context);
    platform.finish(result.report);
  }
  if (!result.report.empty()) std::fputs(result.report.c_str(), stderr);  // the board's log
  return result.exitCode;
}

}  // namespace vorn
