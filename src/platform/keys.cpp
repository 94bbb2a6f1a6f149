#include "platform/keys.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "page/cp437.h"

namespace vorn {

namespace {

using namespace scan;

// Every key sequence the terminals in use send, in canonical form: CSI as
// "[", SS3 as "O", modifier parameters removed, rxvt's "^", "$" and "@"
// finals read as "~".
constexpr KeyForm kForms[] = {
    // Cursor keys: CSI in normal mode, SS3 in application mode; rxvt sends
    // lower-case finals with Shift (CSI) and Ctrl (SS3).
    {"[A", kUp, 0}, {"[B", kDown, 0}, {"[C", kRight, 0}, {"[D", kLeft, 0},
    {"OA", kUp, 0}, {"OB", kDown, 0}, {"OC", kRight, 0}, {"OD", kLeft, 0},
    {"[a", kUp, 0}, {"[b", kDown, 0}, {"[c", kRight, 0}, {"[d", kLeft, 0},
    {"Oa", kUp, 0}, {"Ob", kDown, 0}, {"Oc", kRight, 0}, {"Od", kLeft, 0},
    // Home and End: xterm's CSI/SS3 H and F, VT220's Find and Select, rxvt's 7 and 8.
    {"[H", kHome, 0}, {"[F", kEnd, 0}, {"OH", kHome, 0}, {"OF", kEnd, 0},
    {"[1~", kHome, 0}, {"[4~", kEnd, 0}, {"[7~", kHome, 0}, {"[8~", kEnd, 0},
    {"[2~", kInsert, 0}, {"[3~", kDelete, 0}, {"[5~", kPgUp, 0}, {"[6~", kPgDn, 0},
    // Function keys: VT220 SS3 P-S and CSI numbers, xterm's modified CSI
    // P-S, the Linux console's CSI [ A-E.
    {"OP", kF1, 0}, {"OQ", kF1 + 1, 0}, {"OR", kF1 + 2, 0}, {"OS", kF1 + 3, 0},
    {"[P", kF1, 0}, {"[Q", kF1 + 1, 0}, {"[R", kF1 + 2, 0}, {"[S", kF1 + 3, 0},
    {"[[A", kF1, 0}, {"[[B", kF1 + 1, 0}, {"[[C", kF1 + 2, 0}, {"[[D", kF1 + 3, 0}, {"[[E", kF1 + 4, 0},
    {"[11~", kF1, 0}, {"[12~", kF1 + 1, 0}, {"[13~", kF1 + 2, 0}, {"[14~", kF1 + 3, 0},
    {"[15~", kF1 + 4, 0}, {"[17~", kF1 + 5, 0}, {"[18~", kF1 + 6, 0}, {"[19~", kF1 + 7, 0},
    {"[20~", kF1 + 8, 0}, {"[21~", kF10, 0}, {"[23~", kF11, 0}, {"[24~", kF12, 0},
    {"[Z", kShiftTab, 0},
    // BBS clients (SyncTERM, NetRunner) send End, Insert, PgUp and PgDn in
    // ANSI-BBS forms that no terminal sends otherwise.
    {"[K", kEnd, 0}, {"[@", kInsert, 0}, {"[V", kPgUp, 0}, {"[U", kPgDn, 0},
    // The keypad in application mode gives its characters.
    {"OM", 0, '\r'}, {"Oj", 0, '*'}, {"Ok", 0, '+'}, {"Ol", 0, ','}, {"Om", 0, '-'},
    {"On", 0, '.'}, {"Oo", 0, '/'}, {"OX", 0, '='},
    {"Op", 0, '0'}, {"Oq", 0, '1'}, {"Or", 0, '2'}, {"Os", 0, '3'}, {"Ot", 0, '4'},
    {"Ou", 0, '5'}, {"Ov", 0, '6'}, {"Ow", 0, '7'}, {"Ox", 0, '8'}, {"Oy", 0, '9'},
};

// Scan codes of the letter keys a-z, for Alt with a letter.
constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool isParam(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
// Any byte between a control sequence's introducer and its final byte.
bool isInside(unsigned char c) { return isParam(c) || isIntermediate(c); }

// A CTerm client (SyncTERM and its kin) answers the device attributes
// request with "CTerm" spelled as decimal codes, then its version.
constexpr std::string_view kCtermAttributes = "=67;84;101;114;109";

}  // namespace

int escDelayMs() {
  const char* e = std::getenv("ESCDELAY");
  if (e != nullptr && *e != '\0') {
    char* end = nullptr;
    const long v = std::strtol(e, &end, 10);
    if (end != nullptr && *end == '\0' && v >= 0 && v <= 10000) return static_cast<int>(v);
  }
  return 25;
}

std::uint8_t KeyDecoder::nextKey() {
  const std::uint8_t k = keys_.front();
  keys_.pop_front();
  sources_.pop_front();
  return k;
}

void KeyDecoder::clear() {
  keys_.clear();
  sources_.clear();
  pending_.clear();
  discarding_ = false;
}

void KeyDecoder::keepKeys(std::size_t n) {
  if (keys_.size() > n) keys_.resize(n);
  if (sources_.size() > n) sources_.resize(n);
}

std::string KeyDecoder::unreadBytes() const {
  std::string out;
  for (const std::string& s : sources_) out += s;
  return out + pending_;
}

void KeyDecoder::attribute(std::size_t firstKey, std::string_view bytes) {
  for (std::size_t k = sources_.size(); k < keys_.size(); ++k)
    sources_.emplace_back(k == firstKey ? bytes : std::string_view());
}

std::size_t KeyDecoder::runEnd(std::string_view s, std::size_t j, bool (*in)(unsigned char)) {
  for (;; ++j) {
    if (j >= kMaxSequence) {
      discarding_ = true;
      return kTooLong;
    }
    if (j >= s.size()) return 0;
    if (!in(static_cast<unsigned char>(s[j]))) return j;
  }
}

void KeyDecoder::feed(std::string_view bytes) {
  pending_.append(bytes);
  decode();
}

void KeyDecoder::extended(std::uint8_t scanCode) {
  keys_.push_back(0);
  keys_.push_back(scanCode);
}

void KeyDecoder::plain(std::uint8_t b) {
  const bool afterCr = afterCr_;
  afterCr_ = false;
  switch (b) {
    case 0:  // the second byte of a telnet CR NUL, or no key at all
      return;
    case '\n':
      if (!afterCr) keys_.push_back(13);  // after a CR: the second byte of its Enter
      return;
    case '\r':
      keys_.push_back(13);
      afterCr_ = true;
      return;
    case 8:
      backspaceIs08_ = sender_ == Sender::Caller;
      keys_.push_back(8);
      return;
    case 127:
      if (backspaceIs08_)
        extended(scan::kDelete);
      else
        keys_.push_back(8);  // Backspace as most terminals send it
      return;
    default:
      keys_.push_back(b);
  }
}

void KeyDecoder::deliverRxvtShift(std::string_view params) {
  std::string form = "[";
  form.append(params.substr(0, params.find(';')));
  form.push_back('~');
  deliver(form);
}

void KeyDecoder::deliver(const std::string& form) {
  for (const KeyForm& k : kForms) {
    if (form == k.form) {
      if (k.scanCode != 0)
        extended(k.scanCode);
      else
        keys_.push_back(k.ch);
      return;
    }
  }
  // Not a key of the table: dropped whole.
}

std::size_t KeyDecoder::csi(std::string_view s, std::size_t start) {
  std::size_t j = start;
  if (j >= s.size()) return 0;
  if (s[j] == '[') {  // the Linux console's function keys
    if (j + 1 >= s.size()) return 0;
    if (!isFinal(static_cast<unsigned char>(s[j + 1]))) return j + 1;
    deliver(std::string("[[") + s[j + 1]);
    return j + 2;
  }
  j = runEnd(s, j, isParam);
  if (j == 0) return 0;
  if (j == kTooLong) return kMaxSequence;
  const std::string_view params = s.substr(start, j - start);
  // rxvt ends its Shift forms with "$", which is an intermediate byte
  // anywhere else: it ends the sequence unless more of one follows (an
  // rxvt key alone waits for the Esc delay, see timeOut()).
  if (s[j] == '$' && !params.empty() && params[0] >= '0' && params[0] <= '9') {
    if (j + 1 >= s.size()) return 0;
    const auto after = static_cast<unsigned char>(s[j + 1]);
    if (!isInside(after) && !isFinal(after)) {
      deliverRxvtShift(params);
      return j + 1;
    }
  }
  // The sequence is taken whole, up to its final byte: parameter bytes
  // after an intermediate one (a negative number, "-1") make it malformed,
  // never a sequence that ends early with its tail typed.
  const std::size_t interStart = j;
  j = runEnd(s, j, isInside);
  if (j == 0) return 0;
  if (j == kTooLong) return kMaxSequence;
  const auto f = static_cast<unsigned char>(s[j]);
  if (!isFinal(f)) return j;  // broken off: what came is dropped, the byte is read anew
  const std::string_view tail = s.substr(interStart, j - interStart);
  const bool intermediates = !tail.empty();
  if (f == 'M' && params.empty() && !intermediates) {
    // An X10 mouse report: button, column and row follow as three bytes of any value.
    if (j + 3 >= s.size()) return 0;
    return j + 4;
  }
  const std::string_view body = s.substr(start, j - start);
  if (f == 'R' && expectedReports_ > 0 && body.find(';') != std::string_view::npos &&
      body.find_first_not_of("0123456789;-") == std::string_view::npos) {
    // The answer to a cursor position request, even with numbers no
    // terminal should send.
    const std::size_t semi = body.find(';');
    report_ = CursorReport{std::atoi(std::string(body.substr(0, semi)).c_str()),
                           std::atoi(std::string(body.substr(semi + 1)).c_str())};
    --expectedReports_;
    ++reportsTaken_;
    return j + 1;
  }
  if (f == 'c' && !params.empty() && (params[0] == '?' || params[0] == '=' || params[0] == '>') && !intermediates) {
    // The answer to a device attributes request.
    deviceAttributes_ = std::string(params);
    if (sender_ == Sender::Caller && params.starts_with(kCtermAttributes)) backspaceIs08_ = true;
    return j + 1;
  }
  if (intermediates || (!params.empty() && !(params[0] >= '0' && params[0] <= '9') && params[0] != ';'))
    return j + 1;  // private, unknown or malformed forms: mouse reports, answers, ...
  const std::string first(params.substr(0, params.find(';')));
  if (f == '@' && params.empty()) {
    deliver("[@");  // a BBS client's Insert
  } else if (f == '~' || f == '^' || f == '$' || f == '@') {
    if (!first.empty()) deliver("[" + first + "~");
  } else if (first.empty() || first == "1") {
    deliver(std::string("[") + static_cast<char>(f));
  }
  return j + 1;
}

std::size_t KeyDecoder::escape(std::string_view s) {
  if (s.size() < 2) return 0;
  const auto c = static_cast<unsigned char>(s[1]);
  if (c == '[') return csi(s, 2);
  if (c == 'O') {
    const std::size_t j = runEnd(s, 2, isParam);
    if (j == 0) return 0;
    if (j == kTooLong) return kMaxSequence;
    if (!isFinal(static_cast<unsigned char>(s[j]))) return j;
    deliver(std::string("O") + s[j]);
    return j + 1;
  }
  if (c == 0x1B) {
    // Alt with a key that sends a sequence (rxvt), or Esc pressed twice.
    if (s.size() < 3) return 0;
    if (s[2] == '[' || s[2] == 'O') {
      const std::size_t n = escape(s.substr(1));
      return n == 0 ? 0 : n + 1;
    }
    keys_.push_back(27);
    return 1;
  }
  if (c >= 'a' && c <= 'z') {
    extended(kLetterScan[c - 'a']);
    return 2;
  }
  if (c >= 'A' && c <= 'Z') {
    extended(kLetterScan[c - 'A']);
    return 2;
  }
  if (c >= '1' && c <= '9') {
    extended(static_cast<std::uint8_t>(120 + (c - '1')));
    return 2;
  }
  if (c == '0') {
    extended(129);
    return 2;
  }
  if (c == '\t') {  // the Linux console's back-tab
    extended(kShiftTab);
    return 2;
  }
  if (c >= 0x80) {  // Alt with a character outside ASCII: dropped whole
    long cp = 0;
    const std::size_t n = cp437::utf8At(s.substr(1), cp);
    return n == 0 ? 0 : n + 1;
  }
  return 2;  // Alt with anything else has no key here
}

void KeyDecoder::decode() {
  std::size_t i = 0;
  const std::string_view all(pending_);
  while (i < all.size()) {
    const auto b = static_cast<unsigned char>(all[i]);
    if (discarding_) {
      // The rest of an over-long sequence, up to and including its final
      // byte; any other byte ends it and is read anew.
      if (isParam(b) || isIntermediate(b)) {
        ++i;
        continue;
      }
      discarding_ = false;
      if (isFinal(b)) {
        ++i;
        continue;
      }
    }
    const std::size_t firstKey = keys_.size();
    std::size_t n = 1;
    if (b == 0x1B) {
      n = escape(all.substr(i));
      if (n == 0) break;
      afterCr_ = false;
    } else if (b >= 0x80) {
      afterCr_ = false;
      long cp = 0;
      n = cp437::utf8At(all.substr(i), cp);
      if (n == 0) break;
      // A character becomes its CP437 byte; the glyphs of the control bytes
      // are not those keys, and characters CP437 lacks are no key at all.
      if (cp >= 0) {
        const int byte = cp437::fromUnicode(static_cast<char32_t>(cp));
        if (byte >= 32) keys_.push_back(static_cast<std::uint8_t>(byte));
      }
    } else {
      plain(b);
    }
    attribute(firstKey, all.substr(i, n));
    i += n;
  }
  pending_.erase(0, i);
}

void KeyDecoder::timeOut() {
  discarding_ = false;
  if (!pending_.empty()) afterCr_ = false;
  if (!waitsForMore()) {
    pending_.clear();  // a character broken off
    return;
  }
  const std::size_t firstKey = keys_.size();
  const std::string esc(1, seq::kEscape);
  if (pending_ == esc) {
    keys_.push_back(27);
  } else if (pending_ == esc + esc) {
    keys_.push_back(27);
    keys_.push_back(27);
  } else if (pending_ == esc + 'O') {
    extended(kLetterScan['o' - 'a']);
  } else if (pending_.size() > 3 && seq::startsWithCsi(pending_) && pending_.back() == '$' &&
             pending_[2] >= '0' && pending_[2] <= '9' &&
             pending_.find_first_not_of("0123456789;", 2) == pending_.size() - 1) {
    deliverRxvtShift(std::string_view(pending_).substr(2, pending_.size() - 3));
  }
  // Anything longer is a sequence that broke off: dropped.
  attribute(firstKey, pending_);
  pending_.clear();
}

}  // namespace vorn
