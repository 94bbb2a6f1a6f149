// The control sequences, each framed here and nowhere else: CSI, the
// parameters (counts and positions in decimal, left out where they equal
// the terminal's default), the final byte. The subset check reads the
// parameters as the list in sequences.h describes them: split at ';', each
// part empty or decimal digits, then matched against the one entry of
// kSubset with the sequence's final byte and private marker.
#include "platform/sequences.h"

#include <vector>

namespace vorn::seq {

namespace {

// CSI: ESC [.
constexpr std::string_view kCsi = "\x1b[";

std::string csi(std::string_view params, char final) {
  std::string out(kCsi);
  out += params;
  out += final;
  return out;
}

// The count left out where it is 1, the default of every counted sequence.
std::string counted(int n, char final) { return n == 1 ? csi({}, final) : csi(std::to_string(n), final); }

std::string privateMode(int mode, bool on) { return csi("?" + std::to_string(mode), on ? 'h' : 'l'); }

}  // namespace

bool startsWithCsi(std::string_view s) { return s.starts_with(kCsi); }

std::string sgr(std::string_view params) { return csi(params, 'm'); }

std::string resetPen() { return sgr("0"); }

std::string penChange(const Pen& from, const Pen& to, bool fromReset, const PenDialect& dialect) {
  const std::string codes = penCodes(from, to, fromReset, dialect);
  return codes.empty() ? std::string() : sgr(codes);
}

std::string cursorPosition(int row, int col) {
  if (col == 1) return row == 1 ? csi({}, 'H') : csi(std::to_string(row), 'H');
  return csi(std::to_string(row) + ";" + std::to_string(col), 'H');
}

std::string cursorUp(int n) { return counted(n, 'A'); }
std::string cursorDown(int n) { return counted(n, 'B'); }
std::string cursorForward(int n) { return counted(n, 'C'); }
std::string cursorBack(int n) { return counted(n, 'D'); }

std::string eraseScreen() { return csi("2", 'J'); }
std::string eraseLineEnd() { return csi({}, 'K'); }
std::string repeatGlyph(int n) { return csi(std::to_string(n), 'b'); }

std::string insertLines(int n) { return counted(n, 'L'); }
std::string deleteLines(int n) { return counted(n, 'M'); }
std::string scrollRegion(int top, int bottom) { return csi(std::to_string(top) + ";" + std::to_string(bottom), 'r'); }
std::string wholeScreenRegion() { return csi({}, 'r'); }

std::string alternateScreen(bool on) { return privateMode(1049, on); }
std::string cursorVisible(bool on) { return privateMode(25, on); }
std::string cursorShape(int shape) { return csi(std::to_string(shape) + " ", 'q'); }
std::string autowrap(bool on) { return privateMode(7, on); }

std::string cursorPositionRequest() { return csi("6", 'n'); }
std::string deviceAttributesRequest() { return csi({}, 'c'); }

namespace ansiBbs {

bool sgrParameter(int n) { return n == 0 || n == 1 || n == 5 || (n >= 30 && n <= 37) || (n >= 40 && n <= 47); }

namespace {

// The parameters as numbers, -1 for an empty one; false where a part is
// not decimal digits.
bool numbers(std::string_view params, std::vector<int>& out) {
  out.assign(1, -1);
  for (char c : params) {
    if (c == ';') {
      out.push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& v = out.back();
      if (v < 0) v = 0;
      if (v < 100000) v = v * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

bool matches(const Sequence& s, const std::vector<int>& v) {
  switch (s.parameters) {
    case Parameters::Count: return v.size() == 1 && v[0] != 0;
    case Parameters::Position: return v.size() <= 2 && v[0] != 0 && (v.size() < 2 || v[1] != 0);
    case Parameters::Pen:
      for (int n : v)
        if (n != -1 && !sgrParameter(n)) return false;
      return true;
    case Parameters::Exactly: return v.size() == 1 && v[0] == s.value;
    case Parameters::NoneOrZero: return v.size() == 1 && (v[0] == -1 || v[0] == 0);
  }
  return false;
}

}  // namespace

bool allows(std::string_view params, char final, bool requests) {
  const bool priv = !params.empty() && params[0] == '?';
  if (priv) params.remove_prefix(1);
  std::vector<int> v;
  if (!numbers(params, v)) return false;
  auto fits = [&](const Sequence& s) { return s.final == final && s.privateMode == priv && matches(s, v); };
  for (const Sequence& s : kSubset)
    if (fits(s)) return true;
  if (requests)
    for (const Sequence& s : kRequests)
      if (fits(s)) return true;
  return false;
}

}  // namespace ansiBbs

}  // namespace vorn::seq
