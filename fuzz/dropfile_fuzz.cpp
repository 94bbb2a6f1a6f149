// The drop-file parser on any text, as each format: it never crashes, a
// fault names a line the file could have, and what it takes is bounded by
// the line cap (no name longer than a line, a time left never negative).
//
// Input: the first byte chooses the format, the rest is the file's text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "door/dropfile.h"
#include "platform/files.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "dropfile_fuzz: broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using vorn::DropFormat;
  const DropFormat formats[] = {DropFormat::Door32, DropFormat::DoorSys, DropFormat::DorInfo, DropFormat::ChainTxt};
  const DropFormat format = formats[data[0] % 4];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto r = vorn::parseDropFile(text, format, format == DropFormat::DorInfo ? 1 : -1);
  if (const auto* e = std::get_if<vorn::DropFileError>(&r)) {
    check(e->line >= 1 && e->line <= 65, "a fault on a line the file can have");
    check(!e->text || e->text->size() <= 512, "the offending text within the line cap");
    const vorn::ReportName shown = [](std::string_view t) { return vorn::visibleName(t, false); };
    check(e->message("F", shown).size() <= 200, "the report quotes no more than a short excerpt");
    check(e->callerMessage().find('"') == std::string::npos, "the caller's line quotes nothing");
    return 0;
  }
  const vorn::DropFile& d = std::get<vorn::DropFile>(r);
  check(d.alias.size() <= 512 && d.realName.size() <= 1025 && d.board.size() <= 512, "names within the line cap");
  check(d.secondsLeft >= 0, "a time left never negative");
  if (format == DropFormat::Door32) {
    auto h = vorn::commHandle(d);
    if (const int* fd = std::get_if<int>(&h)) check(*fd > -1000000000 && *fd < 1000000000, "a handle as written, nine digits at most");
  }
  return 0;
}
