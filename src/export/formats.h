// An 80x25 screen image as the ANSI scene's own files: BinaryText (.BIN),
// ANSI-BBS text (.ANS), a PNG picture through libansilove, and UTF-8 ANSI
// text for the user's own terminal.
#pragma once

#include <stdexcept>
#include <string>

#include "export/sauce.h"
#include "platform/pen.h"
#include "page/screen_image.h"

namespace vorn::art {

// The 4000 image bytes, the end-of-file mark and a BinaryText record.
std::string binaryTextFile(const ScreenImage& image, const SauceFields& fields);

// The image as ANSI-BBS text: CP437 bytes (those that ANSI text takes as
// controls as their safe glyphs), SGR 0/1/5/30-37/40-47 and no cursor
// moves. Rows 1-24 lose their trailing blanks on black and end with CR LF,
// a row that fills column 80 ends without one (80-column viewers wrap
// there), and row 25 is always written out to column 80 so that viewers
// count 25 rows. Then the end-of-file mark and an ANSi record.
std::string ansiFile(const ScreenImage& image, const SauceFields& fields);
// The text part alone (what the record's file size counts).
std::string ansiText(const ScreenImage& image);

// libansilove is loaded when the first picture is made (libansilove.so.1,
// unless the build names another file); this Debian package has it. The
// build needs only its headers, from libansilove-dev.
inline constexpr const char* kPngLibraryPackage = "libansilove1";

// The library cannot be loaded or lacks a function that pngFile calls;
// what() is one line that names the package to install.
struct PngLibraryMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Loads libansilove now, if it is not loaded yet; throws PngLibraryMissing.
void requirePngLibrary();
// Whether file (a name for dlopen) serves as libansilove; throws
// PngLibraryMissing when it does not.
void checkPngLibrary(const std::string& file);

// The image rendered by libansilove in its 8x16 VGA font: 640x400, times
// scale (1-8). Attribute bit 7 (blink) shows the steady phase. Throws
// PngLibraryMissing as requirePngLibrary does, std::runtime_error with
// libansilove's reason when it fails.
std::string pngFile(const ScreenImage& image, int scale);

// The image for a terminal: UTF-8 glyphs, colours as the terminal platform
// sends them in this mode (16 colours, the nearest of the xterm 256 or the
// VGA palette in 24 bits), trailing blanks on black cut, each row ended by
// ESC[0m and a line feed.
std::string terminalText(const ScreenImage& image, ColourMode mode);

}  // namespace vorn::art
