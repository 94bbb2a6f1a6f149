// The keys as the tests and the benchmarks name them, in the two forms a
// test needs: the bytes a terminal (xterm) or a BBS client sends for each,
// and the same key as the program reads it, PC style (a key with a
// character is its byte, one without is 0 and then its scan code, with the
// scan codes' names from platform.h).
#pragma once

#include <string>

#include "platform/platform.h"

namespace vorn::keys {

// What xterm sends for the keys the program knows.
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kEsc = "\x1b";
inline constexpr const char* kBackspace = "\x7f";
inline constexpr const char* kTab = "\t";
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kPgUp = "\x1b[5~";
inline constexpr const char* kPgDn = "\x1b[6~";
inline constexpr const char* kInsert = "\x1b[2~";
inline constexpr const char* kDelete = "\x1b[3~";
inline constexpr const char* kCtrlC = "\x03";

// A key without a character as the program reads it: 0, then the scan code.
inline std::string pcKey(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// The keys as the program reads them.
namespace pc {
inline const std::string kUp = pcKey(scan::kUp), kDown = pcKey(scan::kDown), kLeft = pcKey(scan::kLeft),
                         kRight = pcKey(scan::kRight), kHome = pcKey(scan::kHome), kEnd = pcKey(scan::kEnd),
                         kPgUp = pcKey(scan::kPgUp), kPgDn = pcKey(scan::kPgDn), kInsert = pcKey(scan::kInsert),
                         kDel = pcKey(scan::kDelete);
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kEsc = "\x1b";
}  // namespace pc

}  // namespace vorn::keys
