#include "apply/app_file.h"

#include <cerrno>
#include <cstring>

#include "page/safe_glyphs.h"

namespace vorn {

namespace {

std::string systemMessage(int err) { return err > 0 ? std::strerror(err) : "unknown error"; }

[[noreturn]] void fail(int code, const std::string& what, const std::string& file,
                       const std::string& message) {
  throw ProgramEnd{code, "vornapp: error " + std::to_string(code) + " " + what + " " + visibleName(file) + ": " +
                             message + "\n"};
}

// Disk full and quota exceeded mean the data did not fit: a short write.
bool outOfSpace(int err) { return err == ENOSPC || err == EDQUOT; }

// The file a path names once symbolic links in its last part are
// followed, with what lstat says of it.
int followLinks(FileLayer& files, std::string& path, FileStatus& st) {
  for (int hops = 0; hops < 40; ++hops) {
    if (int r = files.status(kWorkingFolder, path, st); r < 0) return r;
    if (!st.isLink) return 0;
    std::string to;
    if (int r = files.readLink(path, to); r < 0) return r;
    path = !to.empty() && to[0] == '/' ? to : directoryOf(path) + to;
  }
  return -ELOOP;
}

SaveFailure systemFailure(int err) { return {outOfSpace(err) ? kShortWriteError : err, systemMessage(err)}; }

SaveFailure shortWrite(long stored, std::size_t given) {
  return {kShortWriteError,
          "only " + std::to_string(stored) + " of " + std::to_string(given) + " bytes were stored (disk full)"};
}

// What the safe writer's failure means for a save.
SaveFailure saveFailureOf(const WriteFailure& f) {
  if (f.step != WriteFailure::Step::Write) return systemFailure(f.error);
  if (f.stored >= 0) return shortWrite(f.stored, f.given);
  return {kShortWriteError, systemMessage(f.error)};
}

std::string_view imageView(const ScreenImage& image) {
  return {reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size()};
}

// Header and image through fd; the failure, if any.
std::optional<SaveFailure> writeContents(FileLayer& files, int fd, const ScreenImage& image) {
  if (const std::optional<WriteFailure> f = writePieces(files, fd, {applicationFileHeader, imageView(image)}))
    return saveFailureOf(*f);
  return std::nullopt;
}

// The old file's place taken by the new data, as a truncate and a write
// would: the file keeps everything else it has.
std::optional<SaveFailure> writeInPlace(FileLayer& files, const std::string& path, const ScreenImage& image,
                                        bool regular) {
  int fd = files.openExisting(path);
  if (fd < 0) return systemFailure(-fd);
  std::optional<SaveFailure> f = writeContents(files, fd, image);
  if (!f && regular) {
    if (int r = files.truncate(fd, kApplicationFileBytes); r < 0) f = systemFailure(-r);
  }
  if (!f) {
    if (int r = files.flush(fd); r < 0) f = systemFailure(-r);
  }
  if (int r = files.close(fd); r < 0 && !f) f = systemFailure(-r);
  return f;
}

}  // namespace

std::optional<SaveFailure> writeApplicationFile(FileLayer& files, const std::string& name,
                                                const ScreenImage& image) {
  std::string target = name + ".VAF";
  FileStatus old;
  if (int r = followLinks(files, target, old); r < 0) return systemFailure(-r);
  if (old.exists) {
    if (old.isDirectory) return systemFailure(EISDIR);
    // Refused as a truncate would be: replacing is no way round a file
    // that may not be written.
    if (int r = files.mayWrite(target); r < 0) return systemFailure(-r);
    if (!old.isRegular) return writeInPlace(files, target, image, false);
    // A replacement would leave the file's other names on the old data.
    if (old.links > 1) return writeInPlace(files, target, image, true);
  }
  const std::optional<WriteFailure> f = writeSafely(files, kWorkingFolder, target,
                                                    {applicationFileHeader, imageView(image)}, true,
                                                    old.exists ? &old : nullptr);
  if (!f) return std::nullopt;
  // No file can be made beside it, or a replacement would belong to this
  // process: the old file is written over instead, and stays its owner's.
  if (old.exists && (f->step == WriteFailure::Step::Create || (f->step == WriteFailure::Step::Mode && f->error == EPERM)))
    return writeInPlace(files, target, image, true);
  return saveFailureOf(*f);
}

std::optional<SaveFailure> writeApplicationFileInFolder(FileLayer& files, const std::string& dir,
                                                        const std::string& callerFolder, const std::string& name,
                                                        const ScreenImage& image) {
  int folder = openCallerFolder(files, dir, {});
  if (folder < 0) return systemFailure(-folder);
  if (!callerFolder.empty()) {
    const int board = folder;
    folder = files.openFolder(board, callerFolder, true, false);
    files.close(board);
    if (folder == -ELOOP) return SaveFailure{ELOOP, "its folder is a link"};
    if (folder == -ENOTDIR) return SaveFailure{ENOTDIR, "something else is in its folder's place"};
    if (folder < 0) return systemFailure(-folder);
  }
  const std::string target = name + ".VAF";
  std::optional<SaveFailure> failed;
  FileStatus old;
  if (int r = files.status(folder, target, old); r < 0) {
    failed = systemFailure(-r);
  } else if (old.exists && old.isDirectory) {
    failed = systemFailure(EISDIR);
  } else if (old.exists && !old.isRegular) {
    failed = SaveFailure{EEXIST, old.isLink ? "a link is in its place" : "something other than a file is there"};
  } else if (auto f = writeSafely(files, folder, target, {applicationFileHeader, imageView(image)}, true)) {
    failed = saveFailureOf(*f);
  }
  files.close(folder);
  return failed;
}

ApplicationRead readApplication(FileLayer& files, const std::string& fileName, ScreenImage& image,
                                bool regularOnly, bool followLink, long long size) {
  ApplicationRead result;
  auto failed = [&](int code, const char* step, std::string reason) {
    result.code = code;
    result.step = step;
    result.reason = std::move(reason);
    return result;
  };
  const int fd = files.openRead(fileName, followLink);
  if (fd < 0) return failed(-fd, "opening", systemMessage(-fd));
  if (int r = files.statusOf(fd, result.status); r < 0) {
    files.close(fd);
    return failed(-r, "opening", systemMessage(-r));
  }
  if (regularOnly && !result.status.isRegular) {
    files.close(fd);
    return failed(kShortReadError, "reading", "not a regular file");
  }
  if (size >= 0 && result.status.size != static_cast<std::uint64_t>(size)) {
    files.close(fd);
    return failed(kShortReadError, "opening",
                  "its size is not " + std::to_string(size) + " bytes (now " + std::to_string(result.status.size) + ")");
  }

  std::size_t got = 0;
  auto take = [&](void* data, std::size_t n) {
    const long k = files.read(fd, data, n);
    if (k == static_cast<long>(n)) {
      got += n;
      return true;
    }
    files.close(fd);
    if (k < 0) failed(kShortReadError, "reading", systemMessage(static_cast<int>(-k)));
    else
      failed(kShortReadError, "reading",
             "it ends after " + std::to_string(got + static_cast<std::size_t>(k)) + " of " +
                 std::to_string(kApplicationFileBytes) + " bytes");
    return false;
  };
  unsigned char header[applicationFileHeader.size()];
  if (!take(header, sizeof header)) return result;  // any header will do
  result.headerMatches = std::memcmp(header, applicationFileHeader.data(), sizeof header) == 0;
  if (!take(image.bytes.data(), kImageBytes)) return result;
  if (int r = files.close(fd); r < 0) return failed(-r, "closing", systemMessage(-r));
  return result;
}

void readApplicationFile(FileLayer& files, const std::string& fileName, Console& console) {
  console.present();  // the screen as it stands, before the wait for the file
  const ApplicationRead read = readApplication(files, fileName, console.page(), false);
  if (read.code == 0) return;
  // A wait given up for a Ctrl-Break ends the program the way a key wait
  // does: the console acts on the pending break at its next output.
  if (console.platform().breakPending()) console.writeText({});
  fail(read.code, read.step, fileName.empty() ? "standard input" : fileName, read.reason);
}

std::string imageField(const ScreenImage& image, Span at) {
  std::string s;
  for (int i = 0; i < at.width && at.column + i <= kColumns; ++i)
    s.push_back(static_cast<char>(safeGlyph(image.ch(at.column + i, at.row))));
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string applicationForm(const ScreenImage& image) {
  const std::string title = imageField(image, kFormTitle);
  for (const FormLayout* form : kForms)
    if (title == form->title) return std::string(form->id);
  return {};
}

std::string applicationDateStamp(const ScreenImage& image) { return imageField(image, kDateStamp); }

}  // namespace vorn
