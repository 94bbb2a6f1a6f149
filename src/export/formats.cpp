#include "export/formats.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <ansilove.h>

#include <stdexcept>
#include <type_traits>

#include "page/cp437.h"
#include "page/safe_glyphs.h"
#include "platform/pen.h"
#include "platform/sequences.h"

// The file that dlopen looks for; the tests' build names a missing one.
#ifndef VORNAPP_PNG_LIBRARY_FILE
#define VORNAPP_PNG_LIBRARY_FILE "libansilove.so.1"
#endif

namespace vorn::art {

namespace {

bool blankOnBlack(Cell c) { return (c.ch == 0 || c.ch == ' ') && (c.attr & 0x70) == 0; }

// The SGR sequence that takes an ANSI viewer's pen from attribute from to
// attribute to (both PC attributes; bold is the bright foreground), bold
// and blink before the colours; empty when the pen stays.
std::string sgrBetween(std::uint8_t from, std::uint8_t to) {
  PenDialect ansiArt;
  ansiArt.ansiBbs = true;
  ansiArt.attributesFirst = true;
  return seq::penChange(penOfAttribute(from), penOfAttribute(to), false, ansiArt);
}

void appendRecord(std::string& out, SauceKind kind, const SauceFields& fields, std::size_t dataBytes) {
  out.push_back(static_cast<char>(kEndOfFile));
  const auto record = sauceRecord(kind, fields, static_cast<std::uint32_t>(dataBytes));
  out.append(reinterpret_cast<const char*>(record.data()), record.size());
}

// libansilove's functions that pngFile calls, taken from the shared
// library when the first picture is made: the program itself does not
// need the library (nor libgd and the rest that it brings) to start.
struct Ansilove {
  void* handle = nullptr;
  decltype(&ansilove_init) init = nullptr;
  decltype(&ansilove_binary) binary = nullptr;
  decltype(&ansilove_error) error = nullptr;
  decltype(&ansilove_clean) clean = nullptr;
};

[[noreturn]] void missing(const std::string& why) {
  throw PngLibraryMissing("PNG export needs libansilove, which cannot be loaded (" + why +
                          "): install the Debian package " + kPngLibraryPackage);
}

Ansilove openAnsilove(const std::string& file) {
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    missing(why != nullptr ? why : file);
  }
  Ansilove lib;
  lib.handle = handle;
  auto take = [&](auto& function, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
      ::dlclose(handle);
      missing(file + " has no function " + name);
    }
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
  };
  take(lib.init, "ansilove_init");
  take(lib.binary, "ansilove_binary");
  take(lib.error, "ansilove_error");
  take(lib.clean, "ansilove_clean");
  return lib;
}

// Loaded once and kept for the rest of the run, as more pictures may
// follow; a failed load is tried again next time.
const Ansilove& ansilove() {
  static const Ansilove lib = openAnsilove(VORNAPP_PNG_LIBRARY_FILE);
  return lib;
}

}  // namespace

void checkPngLibrary(const std::string& file) { ::dlclose(openAnsilove(file).handle); }

void requirePngLibrary() { ansilove(); }

std::string binaryTextFile(const ScreenImage& image, const SauceFields& fields) {
  std::string out(image.bytes.begin(), image.bytes.end());
  appendRecord(out, SauceKind::BinaryText, fields, image.bytes.size());
  return out;
}

std::string ansiText(const ScreenImage& image) {
  std::string out = seq::resetPen();
  std::uint8_t pen = 0x07;  // what ESC[0m leaves: light grey on black
  for (int y = 1; y <= kRows; ++y) {
    int last = kColumns;
    if (y < kRows)
      while (last >= 1 && blankOnBlack(image.cell(last, y))) --last;
    for (int x = 1; x <= last; ++x) {
      const Cell c = image.cell(x, y);
      out += sgrBetween(pen, c.attr);
      pen = c.attr;
      out.push_back(static_cast<char>(safeGlyph(c.ch)));
    }
    if (last < kColumns) {
      // A coloured background would bleed into the new line on a terminal.
      if ((pen & 0xF0) != 0) {
        out += seq::resetPen();
        pen = 0x07;
      }
      out += "\r\n";
    }
  }
  out += seq::resetPen();
  return out;
}

std::string ansiFile(const ScreenImage& image, const SauceFields& fields) {
  std::string out = ansiText(image);
  const std::size_t text = out.size();
  appendRecord(out, SauceKind::Ansi, fields, text);
  return out;
}

std::string pngFile(const ScreenImage& image, int scale) {
  const Ansilove& lib = ansilove();
  ansilove_ctx ctx;
  ansilove_options options;
  if (lib.init(&ctx, &options) != 0) throw std::runtime_error("libansilove cannot start");
  std::array<std::uint8_t, kImageBytes> data = image.bytes;
  for (std::size_t i = 1; i < data.size(); i += 2) data[i] &= 0x7F;  // blink: the steady phase
  ctx.buffer = data.data();
  ctx.length = data.size();
  options.columns = kColumns;
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
  options.scale_factor = static_cast<std::uint8_t>(scale > 1 ? scale : 0);
  const int r = lib.binary(&ctx, &options);
  std::string png;
  std::string why;
  if (r == 0 && ctx.png.buffer != nullptr && ctx.png.length > 0)
    png.assign(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<std::size_t>(ctx.png.length));
  else
    why = lib.error(&ctx) != nullptr ? lib.error(&ctx) : "libansilove failed";
  ctx.buffer = static_cast<std::uint8_t*>(MAP_FAILED);  // ours, not a mapping to release
  ctx.maplen = 0;
  lib.clean(&ctx);
  if (png.empty()) throw std::runtime_error(why);
  return png;
}

std::string terminalText(const ScreenImage& image, ColourMode mode) {
  PenDialect terminal;
  terminal.colour = mode;
  std::string out;
  for (int y = 1; y <= kRows; ++y) {
    int last = kColumns;
    while (last >= 1 && blankOnBlack(image.cell(last, y))) --last;
    int pen = -1;
    for (int x = 1; x <= last; ++x) {
      const Cell c = image.cell(x, y);
      if (c.attr != pen) {
        // From a reset: both colours named, then blink.
        out += seq::penChange(Pen{}, penOfAttribute(c.attr), true, terminal);
        pen = c.attr;
      }
      out += cp437::glyph(c.ch);
    }
    out += seq::resetPen() + "\n";
  }
  return out;
}

}  // namespace vorn::art
