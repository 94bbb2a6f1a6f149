#include "export/commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "apply/app_file.h"
#include "apply/found_file.h"
#include "export/application.h"
#include "export/formats.h"
#include "pictures/pictures.h"
#include "platform/capabilities.h"
#include "platform/render.h"
#include "page/cp437.h"

namespace vorn::art {

namespace {

// A refusal: the one line for standard error and the exit code.
struct Refusal {
  int code;
  std::string line;
};

[[noreturn]] void refuse(int code, const std::string& line) { throw Refusal{code, "vornapp: " + line}; }

enum class Kind { Binary, Ansi, Png, Terminal };

struct Options {
  std::vector<std::string> positional;
  bool force = false;
  int scale = 1;
  bool scaleGiven = false;
  std::optional<std::string> passwordFile;
};

Options parse(const std::vector<std::string>& args, bool outputs, bool password) {
  Options o;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) refuse(kRefused, visibleName(a) + " needs a value");
      return args[++i];
    };
    if (outputs && a == "--force") {
      o.force = true;
    } else if (outputs && a == "--scale") {
      const std::string& v = value();
      if (v.size() != 1 || v[0] < '1' || v[0] > '8') refuse(kRefused, "--scale takes 1 to 8, not " + visibleName(v));
      o.scale = v[0] - '0';
      o.scaleGiven = true;
    } else if (password && a == "--password-file") {
      o.passwordFile = value();
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      refuse(kRefused, args[0] + " does not take " + visibleName(a) + " (see --help)");
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

Kind kindOf(const std::string& out) {
  if (out == "-") return Kind::Terminal;
  const std::size_t slash = out.rfind('/');
  const std::size_t dot = out.rfind('.');
  std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : out.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".bin") return Kind::Binary;
  if (ext == ".ans") return Kind::Ansi;
  if (ext == ".png") return Kind::Png;
  refuse(kRefused, visibleName(out) + ": unknown kind of file (the name must end in .bin, .ans or .png, or be -)");
}

// What can be refused before anything is asked or read.
void checkOutput(const std::string& out, Kind kind, const Options& o) {
  if (o.scaleGiven && kind != Kind::Png) refuse(kRefused, "--scale applies to .png files only");
  if (kind == Kind::Terminal) return;
  struct stat st{};
  if (::lstat(out.c_str(), &st) == 0) {
    if (!o.force) refuse(kRefused, visibleName(out) + " exists already (--force replaces it)");
    if (S_ISDIR(st.st_mode)) refuse(kRefused, visibleName(out) + " is a directory");
  }
  const std::string dir = directoryOf(out).empty() ? "." : directoryOf(out);
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    refuse(kRefused, visibleName(out) + ": cannot write in " + visibleName(dir) + " (" + std::strerror(errno) + ")");
}

// A PNG needs libansilove, loaded at the first picture: looked for before
// anything is asked or read.
void checkMaker(Kind kind) {
  if (kind != Kind::Png) return;
  try {
    requirePngLibrary();
  } catch (const PngLibraryMissing& e) {
    refuse(kRefused, e.what());
  }
}

std::string encode(const ScreenImage& image, const SauceFields& fields, Kind kind, int scale) {
  switch (kind) {
    case Kind::Binary: return binaryTextFile(image, fields);
    case Kind::Ansi: return ansiFile(image, fields);
    case Kind::Png:
      try {
        return pngFile(image, scale);
      } catch (const std::runtime_error& e) {
        refuse(kRefused, std::string("rendering the picture: ") + e.what());
      }
    case Kind::Terminal: break;
  }
  return terminalText(image, renderOptionsFromEnvironment().colour);
}

// Writes data to out safely (whole or not at all); without force, an out
// that appeared since the check is kept and the write refused.
void deliver(const std::string& out, const std::string& data, Kind kind, bool force, CommandStreams io) {
  if (kind == Kind::Terminal) {
    io.out.write(data.data(), static_cast<std::streamsize>(data.size()));
    io.out.flush();
    if (!io.out) refuse(kRefused, "writing to the standard output failed");
    return;
  }
  if (const std::optional<WriteFailure> f = writeSafely(io.files(), kWorkingFolder, out, {data}, force))
    refuse(kRefused, visibleName(out) + ": " + std::strerror(f->error));
}

// The first line of a password file: without its line end, read no further.
// Only a regular file is read: the file layer's open does not wait, so a
// FIFO without a writer cannot hold the command.
std::string passwordFromFile(FileLayer& files, const std::string& path) {
  const std::string shownPath = "password file " + visibleName(path) + ": ";
  if (path.empty()) refuse(kWrongPassword, shownPath + std::strerror(ENOENT));  // not the standard input
  const int fd = files.openRead(path);
  if (fd < 0) refuse(kWrongPassword, shownPath + std::strerror(-fd));
  FileStatus st;
  if (const int r = files.statusOf(fd, st); r < 0 || !st.isRegular) {
    files.close(fd);
    refuse(kWrongPassword, shownPath + (r < 0 ? std::strerror(-r) : "not a regular file"));
  }
  std::string line;
  char c;
  for (;;) {
    const long k = files.read(fd, &c, 1);
    if (k < 0) {
      files.close(fd);
      std::fill(line.begin(), line.end(), '\0');
      refuse(kWrongPassword, shownPath + std::strerror(static_cast<int>(-k)));
    }
    if (k == 0 || c == '\n' || line.size() >= 255) break;
    line.push_back(c);
  }
  files.close(fd);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Asks for the viewing password (three tries on the terminal, one from a
// file); returns only when it was given right.
void requirePassword(const Options& o, const Settings& settings, PasswordTerminal& terminal, FileLayer& files) {
  if (o.passwordFile) {
    if (!isViewingPassword(passwordFromFile(files, *o.passwordFile), settings))
      refuse(kWrongPassword, "wrong viewing password");
    return;
  }
  for (int attempt = 1; attempt <= 3; ++attempt) {
    std::optional<std::string> entry = terminal.ask("Viewing password: ");
    if (!entry) refuse(kWrongPassword, "no viewing password given (no terminal? --password-file F reads it from F)");
    if (isViewingPassword(std::move(*entry), settings)) return;
    if (attempt < 3) terminal.tell("--- NOT VALID ---");
  }
  refuse(kWrongPassword, "wrong viewing password");
}

// Text of a CP437 field for a UTF-8 terminal: never a control character.
std::string shown(const std::string& cp437Text) {
  std::string s;
  for (unsigned char c : cp437Text) s += cp437::glyph(c);
  return s;
}

int exportApplication(const std::vector<std::string>& args, const Settings& settings, CommandStreams io) {
  const Options o = parse(args, true, true);
  if (o.positional.size() != 2) refuse(kRefused, "usage: vornapp --export FILE.VAF OUT [--force] [--scale N] [--password-file F]");
  const std::string& file = o.positional[0];
  const std::string& out = o.positional[1];
  const Kind kind = kindOf(out);
  checkOutput(out, kind, o);
  checkMaker(kind);
  requirePassword(o, settings, io.terminal, io.files());
  ScreenImage image;
  const ApplicationRead read = readApplication(io.files(), file, image, true);
  if (read.code != 0) refuse(kRefused, visibleName(file) + ": " + read.reason);
  const SauceFields fields = applicationSauce(describeApplication(image), read.status.modified);
  deliver(out, encode(image, fields, kind, o.scale), kind, o.force, io);
  return 0;
}

int exportPicture(const std::vector<std::string>& args, CommandStreams io) {
  const Options o = parse(args, true, false);
  const auto all = pictures::all();
  if (o.positional.empty() && !o.force && !o.scaleGiven) {
    for (const pictures::PictureRecord& p : all) {
      io.out << std::left << std::setw(14) << p.name;
      if (!p.title.empty()) io.out << "  " << shown(std::string(p.title));
      if (!p.author.empty()) io.out << "  by " << shown(std::string(p.author));
      if (!p.group.empty()) io.out << " / " << shown(std::string(p.group));
      io.out << "\n";
    }
    return 0;
  }
  if (o.positional.size() != 2) refuse(kRefused, "usage: vornapp --export-picture NAME OUT [--force] [--scale N]");
  const std::string& name = o.positional[0];
  const std::string& out = o.positional[1];
  const auto it = std::find_if(all.begin(), all.end(), [&](const pictures::PictureRecord& p) { return p.name == name; });
  if (it == all.end()) refuse(kRefused, "no picture named " + visibleName(name) + " (vornapp --export-picture lists them)");
  const Kind kind = kindOf(out);
  checkOutput(out, kind, o);
  checkMaker(kind);
  const SauceFields fields{std::string(it->title), std::string(it->author), std::string(it->group),
                           std::string(it->date)};
  deliver(out, encode(it->image(), fields, kind, o.scale), kind, o.force, io);
  return 0;
}

struct Listed {
  std::string name;
  std::string alias = "-";
  std::time_t modified = 0;
  std::string form = "-", handle, date, time, check;
  bool unreadableFolder = false;
};

Listed examine(FileLayer& files, const std::string& dir, const FoundFile& f) {
  Listed l;
  l.name = f.path;
  l.modified = f.modified;
  const FileVerdict v = judgeFoundFile(files, dir, f);
  l.check = checkLine(v);
  l.unreadableFolder = v.folder;
  if (!v.imageRead || v.check == FileCheck::Foreign) return l;
  const ApplicationInfo info = describeApplication(v.image);
  if (!info.form.empty()) l.form = info.form;
  l.handle = shown(info.handle);
  l.date = shown(info.dateStamp);
  l.time = shown(info.timeStamp);
  return l;
}

std::string pad(const std::string& utf8, std::size_t width) {
  std::size_t cps = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++cps;
  return cps >= width ? utf8 : utf8 + std::string(width - cps, ' ');
}

int listApplications(const std::vector<std::string>& args, const Settings& settings, CommandStreams io) {
  const Options o = parse(args, false, true);
  if (o.positional.size() > 1) refuse(kRefused, "usage: vornapp --list [DIR] [--password-file F]");
  const std::string dir = o.positional.empty() ? "." : o.positional[0];
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) refuse(kRefused, visibleName(dir) + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) refuse(kRefused, visibleName(dir) + ": " + std::strerror(ENOTDIR));
  requirePassword(o, settings, io.terminal, io.files());

  const FileSearch search = findApplicationFiles(dir);
  if (search.error != 0) refuse(kRefused, visibleName(dir) + ": " + std::strerror(search.error));
  std::vector<Listed> found;
  for (const FoundFile& f : search.files) {
    found.push_back(examine(io.files(), dir, f));
    if (found.back().unreadableFolder)
      io.err << "vornapp: cannot read the folder " << visibleName(dir + "/" + f.path.substr(0, f.path.size() - 1))
             << ": " << std::strerror(f.folderError) << "\n";
  }
  std::string cut = search.complete ? "" : "The search stopped at its limits: there may be more files.\n";
  if (search.leftOut > 0)
    cut += std::to_string(search.leftOut) + " older application files are not listed (the newest " +
           std::to_string(found.size()) + " are).\n";
  if (found.empty()) {
    io.out << "No application files (*.VAF) in " << visibleName(dir) << " or its folders.\n" << cut;
    return 0;
  }
  std::size_t nameWidth = 4, aliasWidth = 5;
  for (Listed& l : found) {
    // A door keeps a caller's files in a folder named after the alias.
    if (const std::size_t slash = l.name.rfind('/'); slash != std::string::npos) {
      const std::size_t from = l.name.rfind('/', slash - 1);
      const std::size_t start = from == std::string::npos ? 0 : from + 1;
      if (auto alias = aliasOfCallerFolder(std::string_view(l.name).substr(start, slash - start)))
        l.alias = visibleName(*alias);
    }
    l.name = visibleName(l.name);
    nameWidth = std::max(nameWidth, l.name.size());
    aliasWidth = std::max(aliasWidth, l.alias.size());
  }
  io.out << pad("Name", nameWidth) << "  " << pad("Alias", aliasWidth) << "  " << pad("Form", 7) << "  " << pad("Handle", 20) << "  "
         << pad("Date", 10) << "  " << pad("Time", 5) << "  Check\n";
  for (const Listed& l : found)
    io.out << pad(l.name, nameWidth) << "  " << pad(l.alias, aliasWidth) << "  " << pad(l.form, 7) << "  " << pad(l.handle, 20) << "  "
           << pad(l.date, 10) << "  " << pad(l.time, 5) << "  " << l.check << "\n";
  io.out << cut;
  return 0;
}

}  // namespace

bool isViewingPassword(std::string entry, const Settings& settings) {
  // What was typed is UTF-8 text; the setting holds CP437 bytes, as the
  // viewing mode's editor receives them.
  std::string typed;
  bool valid = true;
  for (std::size_t i = 0; i < entry.size() && valid;) {
    long cp = 0;
    const std::size_t n = cp437::utf8At(std::string_view(entry).substr(i), cp);
    const int byte = n == 0 || cp < 0 ? -1 : cp437::fromUnicode(static_cast<char32_t>(cp));
    if (byte < 32) {
      valid = false;  // no UTF-8, no CP437 glyph, or a control byte's glyph
    } else {
      typed.push_back(static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte));
      i += n;
    }
  }
  const bool right = valid && typed == settings.viewingPassword;
  // Keep no copy of what was typed.
  std::fill(entry.begin(), entry.end(), '\0');
  std::fill(typed.begin(), typed.end(), '\0');
  return right;
}

std::optional<int> runArtCommand(const std::vector<std::string>& args, const Settings& settings,
                                 CommandStreams io) {
  if (args.empty()) return std::nullopt;
  std::unique_ptr<FileLayer> systemFiles;
  if (io.fileLayer == nullptr) {
    systemFiles = makeSystemFileLayer();
    io.fileLayer = systemFiles.get();
  }
  try {
    if (args[0] == "--export") return exportApplication(args, settings, io);
    if (args[0] == "--list") return listApplications(args, settings, io);
    if (args[0] == "--export-picture") return exportPicture(args, io);
  } catch (const Refusal& r) {
    io.out.flush();
    io.err << r.line << "\n";
    io.err.flush();
    return r.code;
  }
  return std::nullopt;
}

std::optional<int> runArtCommand(const std::vector<std::string>& args, const Settings& settings) {
  std::unique_ptr<PasswordTerminal> terminal = makeControllingTerminal();
  return runArtCommand(args, settings, CommandStreams{std::cout, std::cerr, *terminal});
}

}  // namespace vorn::art
