// The application file: a fixed 62-byte header and the 4000-byte image of
// the page, raw. Writing and reading go through a small file layer so that
// every step's failure can be provoked in tests.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apply/form_layout.h"
#include "door/caller_folder.h"
#include "platform/files.h"
#include "screen/console.h"
#include "page/screen_image.h"

namespace vorn {

// The header text and the end-of-file mark (byte 26).
inline constexpr std::string_view applicationFileHeader{
    "VORN Application File, created by VORNAPP v3.00 (coded by RZ)\x1a", 62};
inline constexpr std::size_t kApplicationFileBytes = 62 + kImageBytes;

// Exit codes of a failed transfer; refused opens and closes give errno.
inline constexpr int kShortReadError = 100;
inline constexpr int kShortWriteError = 101;

// Why a save failed: the error number (100, 101 or the system's) and the
// reason in words.
struct SaveFailure {
  int code = 0;
  std::string reason;
};

// Writes name + ".VAF": header, then image. A symbolic link is followed and
// its target replaced; a target this process may not write is refused. The
// file is written under a temporary name beside the target, given the old
// file's owner and permission bits, flushed and renamed over it, so a
// failure leaves neither a partial file nor a damaged older one. Where no
// file can be created beside a writable target, or the replacement could
// not have the target's owner and group, the target is written in place,
// as is anything that is no regular file (a device, a FIFO): those are
// written to, never replaced; so is a file of more than one name (hard
// links), which all keep naming it. Returns the failure, if any.
[[nodiscard]] std::optional<SaveFailure> writeApplicationFile(FileLayer& files, const std::string& name,
                                                              const ScreenImage& image);

// A door's save, where the names are the caller's and the place is the
// board's: name + ".VAF" in callerFolder inside dir (callerFolder empty: in
// dir itself). The folders are made at need (dir with every missing level);
// the walk starts from dir's own descriptor and follows no link at
// callerFolder or at the file. Anything at the file's name that is no
// regular file is refused, and a regular one is replaced whole, never
// written into; so the save either leaves a regular file of 4062 bytes in
// the caller's folder or fails.
[[nodiscard]] std::optional<SaveFailure> writeApplicationFileInFolder(FileLayer& files, const std::string& dir,
                                                                      const std::string& callerFolder,
                                                                      const std::string& name,
                                                                      const ScreenImage& image);

// What a read of an application file found.
struct ApplicationRead {
  int code = 0;              // 0; kShortReadError; or the errno of a refused open or close
  std::string step;          // where it failed: "opening", "reading", "closing"
  std::string reason;        // why, in words
  FileStatus status;         // of the file read (its size, its time)
  bool headerMatches = false;  // the first 62 bytes are the program's header
};

// The one reader of application files: fileName (the empty name: standard
// input), its 62 header bytes unexamined, then the next 4000 into image;
// nothing after them is read. The open never waits. With regularOnly,
// anything but a regular file is refused once opened ("not a regular
// file"); else a FIFO or a terminal is read as it comes, in the file
// layer's wait. On failure image keeps the bytes that arrived. Without
// followLink a link at fileName is not opened (code ELOOP); with a size of
// 0 or more, a file of another size is refused once opened, before any of
// it is read ("its size is not ...").
ApplicationRead readApplication(FileLayer& files, const std::string& fileName, ScreenImage& image,
                                bool regularOnly, bool followLink = true, long long size = -1);

// Reads the file straight onto the page with readApplication. Throws
// ProgramEnd with the error number on failure, with whatever image bytes
// arrived already on the page; a Ctrl-Break during a wait for the file ends
// the program as it ends a key wait.
void readApplicationFile(FileLayer& files, const std::string& fileName, Console& console);

// The cells of a span of the page, blanks (and byte 0) trimmed at both
// ends; bytes that text would take as controls as their safe glyphs.
std::string imageField(const ScreenImage& image, Span at);
// The form an application image was filled in on, from its title on row 2
// (the form's id: "artist", "courier", "site"); empty for any other title.
std::string applicationForm(const ScreenImage& image);
// The date stamp beside "Date:", blanks trimmed.
std::string applicationDateStamp(const ScreenImage& image);

}  // namespace vorn
