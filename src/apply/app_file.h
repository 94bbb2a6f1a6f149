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

// Reads the file (the empty name: standard input), drops the 62 header
// bytes unexamined and reads the next 4000 straight onto the page; nothing
// after them is read. Throws ProgramEnd with the error number on failure,
// with whatever image bytes arrived already on the page; a Ctrl-Break
// during a wait for the file ends the program as it ends a key wait.
void readApplicationFile(FileLayer& files, const std::string& fileName, Console& console);

// What one read of an application file found.
struct ApplicationRead {
  std::size_t got = 0;         // bytes read, the header's included (at most 4062)
  bool headerMatches = false;  // the first 62 bytes are applicationFileHeader
  std::optional<ProgramEnd> failure;  // the error number and report the viewing mode would end with
  std::string reason;                 // a failure's step and cause: "reading: it ends after ..."
};
// The read behind readApplicationFile: header, then the image straight into
// image, nothing after them; a failure is handed back, with the bytes that
// arrived already in image. A Ctrl-Break during a wait for the file ends
// the program as it ends a key wait.
ApplicationRead readApplicationImage(FileLayer& files, const std::string& fileName, ScreenImage& image,
                                     Console& console);

// The form an application image was filled in on, from its title on row 2:
// "artist", "courier" or "site"; empty for any other title.
std::string applicationForm(const ScreenImage& image);
// The date stamp beside "Date:" (row 5 from column 48, 10 cells), blanks
// trimmed, bytes that text would take as controls as their safe glyphs.
std::string applicationDateStamp(const ScreenImage& image);
// Columns x to x+n-1 of row y, blanks (and byte 0) trimmed at both ends;
// bytes that text would take as controls as their safe glyphs.
std::string imageField(const ScreenImage& image, int x, int y, int n);

// A name as a report on the terminal may show it: printable characters of
// the text's encoding (UTF-8 when utf8, else ASCII) as they are, control
// bytes (C0, DEL, C1), bytes invalid in that encoding and the backslash
// escaped (\x1b, \\).
std::string visibleName(std::string_view name, bool utf8);
// The length of the well-formed UTF-8 sequence of a printable character at
// s[i] (no C1 control), 0 where there is none.
std::size_t utf8TextLength(std::string_view s, std::size_t i);
// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) encodes text as UTF-8.
bool localeIsUtf8();

}  // namespace vorn
