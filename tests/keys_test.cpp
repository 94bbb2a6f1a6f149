// The key decoder: terminal bytes in, the PC keyboard's byte stream out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace vorn {
namespace {

std::vector<int> decode(const std::string& bytes, bool thenTimeOut = true) {
  KeyDecoder d;
  d.feed(bytes);
  if (thenTimeOut) d.timeOut();
  std::vector<int> keys;
  while (d.hasKey()) keys.push_back(d.nextKey());
  return keys;
}

std::vector<int> ext(int scanCode) { return {0, scanCode}; }

TEST(KeyDecoder, TableOfSequences) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  };
  const std::vector<Case> cases = {
      // Plain bytes.
      {"aZ9 ~", {'a', 'Z', '9', ' ', '~'}},
      {"\r", {13}}, {"\t", {9}}, {"\x7f", {8}}, {"\b", {8}}, {"\x01\x18", {1, 24}}, {"\n", {13}},
      // Cursor keys in every form: normal, application, modified, rxvt.
      {"\x1b[A", ext(72)}, {"\x1b[B", ext(80)}, {"\x1b[C", ext(77)}, {"\x1b[D", ext(75)},
      {"\x1bOA", ext(72)}, {"\x1bOD", ext(75)}, {"\x1b[1;5A", ext(72)}, {"\x1b[1;2D", ext(75)},
      {"\x1bO5C", ext(77)}, {"\x1b[a", ext(72)}, {"\x1bOd", ext(75)}, {"\x1b\x1b[A", ext(72)},
      // Home, End, Insert, Delete, PgUp, PgDn.
      {"\x1b[H", ext(71)}, {"\x1bOH", ext(71)}, {"\x1b[1~", ext(71)}, {"\x1b[7~", ext(71)},
      {"\x1b[F", ext(79)}, {"\x1bOF", ext(79)}, {"\x1b[4~", ext(79)}, {"\x1b[8~", ext(79)},
      {"\x1b[1;5H", ext(71)}, {"\x1b[8^", ext(79)}, {"\x1b[2~", ext(82)}, {"\x1b[3~", ext(83)},
      {"\x1b[3;5~", ext(83)}, {"\x1b[3$", ext(83)}, {"\x1b[5~", ext(73)}, {"\x1b[6~", ext(81)},
      // The ANSI-BBS forms of SyncTERM and NetRunner: End, Insert, PgUp, PgDn.
      {"\x1b[K", ext(79)}, {"\x1b[@", ext(82)}, {"\x1b[V", ext(73)}, {"\x1b[U", ext(81)},
      // Function keys.
      {"\x1bOP", ext(59)}, {"\x1bOS", ext(62)}, {"\x1b[11~", ext(59)}, {"\x1b[15~", ext(63)},
      {"\x1b[17~", ext(64)}, {"\x1b[21~", ext(68)}, {"\x1b[23~", ext(133)}, {"\x1b[24~", ext(134)},
      {"\x1b[1;2P", ext(59)}, {"\x1b[[A", ext(59)}, {"\x1b[[E", ext(63)}, {"\x1b[15;5~", ext(63)},
      // Keypad in application mode, back-tab.
      {"\x1bOM", {13}}, {"\x1bOp\x1bOy\x1bOk", {'0', '9', '+'}}, {"\x1b[Z", ext(15)},
      // Alt with a letter or digit.
      {"\x1bx", ext(45)}, {"\x1b" "a", ext(30)}, {"\x1bQ", ext(16)}, {"\x1b" "1", ext(120)}, {"\x1b" "0", ext(129)},
      // Lone Esc, Esc twice, Alt-Shift-O (the SS3 introducer alone).
      {"\x1b", {27}}, {"\x1b\x1b", {27, 27}}, {"\x1bO", ext(24)},
      // UTF-8 characters that CP437 has; others dropped.
      {"\xc3\xa4\xc3\xa9\xc3\xbc\xc3\x9f\xc2\xa3\xc2\xb0", {0x84, 0x82, 0x81, 0xE1, 0x9C, 0xF8}},
      {"\xe2\x96\x91\xe2\x98\xba", {0xB0}},
      {"a\xe2\x82\xac" "b\xf0\x9f\x98\x80" "c", {'a', 'b', 'c'}},
      {"a\xff\x80\xc3" "b", {'a', 'b'}},
      // Sequences that are no key are swallowed whole.
      {"a\x1b[200~b\x1b[201~c", {'a', 'b', 'c'}},
      {"\x1b[<0;12;5M\x1b[<0;12;5m", {}},
      {"\x1b[?1;2c\x1b[>41;380;0c", {}},
      {"\x1b[25~\x1b[27;5;13~\x1b[99X\x1b[2A", {}},
      {"\x1b[12;40R", {}},
      {"\x1b\r\x1b\x7f", {}},
      {"\x1b[1;5", {}},  // broken off at the Esc delay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
  EXPECT_EQ(decode(std::string(1, '\0')), std::vector<int>{}) << "a NUL is no key";
}

// Enter and Backspace as terminals, boards and BBS clients pass them on,
// the bytes in the reads they came in (a pair split between two included).
TEST(KeyDecoder, EnterAndBackspaceAsLinksPassThemOn) {
  using namespace std::string_literals;
  struct Case {
    std::vector<std::string> reads;
    std::vector<int> keys;
  };
  const std::vector<Case> cases = {
      {{"\r"}, {13}},
      {{"\r\n"}, {13}},
      {{"\r", "\n"}, {13}},
      {{"\r\0"s}, {13}},
      {{"\r", "\0"s}, {13}},
      {{"\n"}, {13}},  // a terminal still cooked maps Enter to LF
      {{"y\n"}, {'y', 13}},
      {{"\r\r\n\n"}, {13, 13, 13}},   // CR, CR LF, a lone LF
      {{"\n\r", "\n"}, {13, 13}},    // LF, then CR LF
      {{"\r\0\n"s}, {13, 13}},       // CR NUL, then a lone LF
      {{"\0"s, "a\0\0b"s}, {'a', 'b'}},
      {{"\r\x1b[A\n"}, {13, 0, 72, 13}},  // a key between: the LF is an Enter of its own
      {{"\r\xc3\xa4\n"}, {13, 0x84, 13}},
      {{"\r", "\x1b"}, {13, 27}},
      // Backspace: 7F is Backspace until an 08 has come; from then on Delete.
      {{"\x7f\x7f"}, {8, 8}},
      {{"Joe\b\x1b[H\x7f"}, {'J', 'o', 'e', 8, 0, 71, 0, 83}},  // as SyncTERM types it
      {{"\b", "\x7f"}, {8, 0, 83}},
      {{"\x7f\b\x7f\x7f"}, {8, 8, 0, 83, 0, 83}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reads));
    KeyDecoder d;
    std::vector<int> keys;
    for (const std::string& r : c.reads) {
      d.feed(r);
      while (d.hasKey()) keys.push_back(d.nextKey());
    }
    d.timeOut();
    while (d.hasKey()) keys.push_back(d.nextKey());
    EXPECT_EQ(keys, c.keys);
  }
  // A local terminal's Ctrl-H is Backspace and teaches nothing: its Delete
  // has a sequence of its own.
  {
    KeyDecoder local(KeyDecoder::Sender::LocalTerminal);
    local.feed("Joe\b\x7f\x1b[3~");
    std::vector<int> keys;
    while (local.hasKey()) keys.push_back(local.nextKey());
    EXPECT_EQ(keys, (std::vector<int>{'J', 'o', 'e', 8, 8, 0, 83}));
  }
  // Keys dropped (typed ahead, a notice showing) do not undo what the
  // sender's Backspace is, nor split a CR from its LF.
  KeyDecoder d;
  d.feed("\b\r");
  d.clear();
  d.feed("\n\x7f");
  std::vector<int> keys;
  while (d.hasKey()) keys.push_back(d.nextKey());
  EXPECT_EQ(keys, ext(83));
}

// The glyphs CP437 shows for the control bytes 1-31 are typed characters,
// not those control keys: dropped like characters CP437 lacks. Over-long
// UTF-8 forms of control bytes are no characters at all.
TEST(KeyDecoder, GlyphsOfControlBytesAreNoControlKeys) {
  const std::vector<std::pair<const char*, std::vector<int>>> cases = {
      {"a\xe2\x99\xaa" "b", {'a', 'b'}},       // ♪, CP437 13: no Enter
      {"a\xe2\x86\x90" "b", {'a', 'b'}},       // ←, CP437 27: no Esc
      {"\xe2\x98\xba\xe2\x99\xa5\xe2\x96\xba\xe2\x86\x94", {}},  // ☺ ♥ ► ↔
      {"\xe2\x8c\x82\xc3\x87", {127, 0x80}},  // ⌂ and Ç, CP437 127 and 128, are characters
      {"\xe0\x80\x8d\xc0\x9b\xe0\x81\x81", {}},  // over-long CR, Esc and 'A'
      {"\xed\xa0\x80" "x", {'x'}},             // a surrogate
      {"\r\x1b", {13, 27}},                    // the keys themselves are unchanged
  };
  for (const auto& [bytes, keys] : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    EXPECT_EQ(decode(bytes), keys);
  }
}

// Mouse reports of every form are swallowed whole, whatever their bytes.
TEST(KeyDecoder, MouseReportsAreDroppedWhole) {
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {"a\x1b[M !!b", {'a', 'b'}},                      // X10, button 1 at 1,1
      {"\x1b[M#\xff\xff" "c", {'c'}},                   // X10 far right, bytes above 127
      {"\x1b[M`\x1b\r" "d", {'d'}},                     // X10 whose coordinates look like keys
      {"\x1b[<0;12;5M\x1b[<0;12;5m\x1b[<64;300;200Me", {'e'}},  // SGR 1006
      {"\x1b[32;12;5M\x1b[35;1;1Mf", {'f'}},            // urxvt 1015
  };
  for (const auto& [bytes, keys] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(decode(bytes), keys);
    // Cut after every byte: the report waits for its rest and is still dropped.
    KeyDecoder d;
    std::vector<int> got;
    for (char b : bytes) {
      d.feed(std::string_view(&b, 1));
      while (d.hasKey()) got.push_back(d.nextKey());
    }
    EXPECT_EQ(got, keys);
  }
}

// An escape sequence that never ends keeps no more than the bound waiting,
// takes time in proportion to its length, and is dropped up to its final
// byte, in one piece as in small reads.
TEST(KeyDecoder, OverLongSequencesAreBoundedAndDropped) {
  std::string longCsi = "\x1b[";
  longCsi.append(400000, '1');
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{512}, longCsi.size()}) {
    SCOPED_TRACE(piece);
    KeyDecoder d;
    for (std::size_t at = 0; at < longCsi.size(); at += piece) {
      d.feed(std::string_view(longCsi).substr(at, piece));
      ASSERT_LE(d.pendingBytes(), KeyDecoder::kMaxSequence);
    }
    EXPECT_FALSE(d.hasKey());
    EXPECT_TRUE(d.waitsForMore());
    d.feed("Ax");  // the final byte ends the dropped sequence
    ASSERT_EQ(d.keyCount(), 1u);
    EXPECT_EQ(d.nextKey(), 'x');
  }
  // A long run of parameters is dropped even where a short one is a key.
  std::string upWithParams = "\x1b[1";
  for (int i = 0; i < 20; ++i) upWithParams += ";1";
  EXPECT_EQ(decode(upWithParams + "Az"), std::vector<int>{'z'});
  EXPECT_EQ(decode("\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1A"), ext(72));  // short enough: a key
  // Cut off by the Esc delay, the rest is typed anew; another Esc ends it too.
  KeyDecoder d;
  d.feed(longCsi.substr(0, 100));
  d.timeOut();
  EXPECT_FALSE(d.waitsForMore());
  d.feed("A");
  ASSERT_TRUE(d.hasKey());
  EXPECT_EQ(d.nextKey(), 'A');
  d.feed(longCsi.substr(0, 100) + "\x1b[B");
  EXPECT_EQ(d.keyCount(), 2u);
  // Nothing waits after the delay, a character broken off included.
  d.feed("\xf1\x80");
  d.timeOut();
  EXPECT_EQ(d.pendingBytes(), 0u);
  d.feed("q");
  EXPECT_EQ(d.keyCount(), 3u);
}

// What the program did not take goes back as the terminal sent it.
TEST(KeyDecoder, UnreadBytesAreTheTerminalsOwn) {
  KeyDecoder d;
  d.feed("a\x1b[A\xc3\xa4\x1b[<0;1;1M\x1b[D\x1b[");
  EXPECT_EQ(d.nextKey(), 'a');
  EXPECT_EQ(d.nextKey(), 0);
  // The key half taken still counts as unread no more; the rest as sent,
  // without the mouse report that made no key.
  EXPECT_EQ(d.unreadBytes(), "\xc3\xa4\x1b[D\x1b[");
  d.nextKey();
  d.nextKey();
  EXPECT_EQ(d.unreadBytes(), "\x1b[D\x1b[");
  d.clear();
  EXPECT_EQ(d.unreadBytes(), "");
}

TEST(KeyDecoder, EscWaitsForTheRestUntilTimedOut) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_FALSE(d.hasKey());
  EXPECT_TRUE(d.waitsForMore());
  d.feed("[");
  EXPECT_FALSE(d.hasKey());
  d.feed("1;");
  d.feed("5");
  EXPECT_FALSE(d.hasKey());
  d.feed("Cx");
  ASSERT_EQ(d.keyCount(), 3u);
  EXPECT_EQ(d.nextKey(), 0);
  EXPECT_EQ(d.nextKey(), 77);
  EXPECT_EQ(d.nextKey(), 'x');
  EXPECT_FALSE(d.waitsForMore());

  // A UTF-8 character split between reads.
  d.feed("\xc3");
  EXPECT_FALSE(d.hasKey());
  EXPECT_FALSE(d.waitsForMore());  // no Esc delay: the rest comes with it
  d.feed("\xb6");
  ASSERT_TRUE(d.hasKey());
  EXPECT_EQ(d.nextKey(), 0x94);  // ö

  // A lone Esc followed, after the delay, by a letter: Esc, then the letter.
  d.feed("\x1b");
  d.timeOut();
  d.feed("q");
  ASSERT_EQ(d.keyCount(), 2u);
  EXPECT_EQ(d.nextKey(), 27);
  EXPECT_EQ(d.nextKey(), 'q');
}

TEST(KeyDecoder, CursorReportIsAnAnswerOnlyWhenOneWasAskedFor) {
  KeyDecoder d;
  d.expectCursorReport();
  d.feed("a\x1b[12;34Rb\x1b[1;2R");
  ASSERT_TRUE(d.cursorReport());
  EXPECT_EQ(d.cursorReport()->row, 12);
  EXPECT_EQ(d.cursorReport()->col, 34);
  std::vector<int> keys;
  while (d.hasKey()) keys.push_back(d.nextKey());
  // After the answer, CSI 1;2R is Shift-F3 again.
  EXPECT_EQ(keys, (std::vector<int>{'a', 'b', 0, 61}));
}

TEST(KeyDecoder, EveryRequestSwallowsOneAnswerAndKeysAroundThemKeepTheirOrder) {
  KeyDecoder d;
  for (int i = 0; i < 3; ++i) d.expectCursorReport();
  EXPECT_EQ(d.expectedReports(), 3u);
  // Three answers among typed keys, one of them split over two reads; then
  // CSI 1;2R, asked for by nobody, is Shift-F3.
  d.feed("a\x1b[1;1Rb\x1b[24;");
  EXPECT_EQ(d.reportsTaken(), 1u);
  d.feed("80Rc\x1b[3;7R\x1b[1;2Rd");
  EXPECT_EQ(d.reportsTaken(), 3u);
  EXPECT_EQ(d.expectedReports(), 0u);
  ASSERT_TRUE(d.cursorReport());
  EXPECT_EQ(d.cursorReport()->row, 3);
  EXPECT_EQ(d.cursorReport()->col, 7);
  std::vector<int> keys;
  while (d.hasKey()) keys.push_back(d.nextKey());
  EXPECT_EQ(keys, (std::vector<int>{'a', 'b', 'c', 0, 61, 'd'}));
  // Dropping the keys keeps the count of answers still to come.
  d.expectCursorReport();
  d.clear();
  d.feed("\x1b[5;5R");
  EXPECT_FALSE(d.hasKey());
  EXPECT_EQ(d.reportsTaken(), 4u);
}

// Any control sequence is taken whole up to its final byte: whatever its
// shape, no byte from inside it is typed, with or without a request out.
TEST(KeyDecoder, ControlSequencesAreTakenWholeAndNeverTyped) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> keys;       // none out
    std::vector<int> answered;   // with a request out
  };
  const std::vector<Case> cases = {
      {"negative answer", "\x1b[-1;-1Rx", {'x'}, {'x'}},
      {"negative column", "\x1b[1;-1Rx", {'x'}, {'x'}},
      {"negative row alone", "\x1b[-5Rx", {'x'}, {'x'}},
      {"an answer with none out", "\x1b[24;80Rx", {'x'}, {'x'}},
      {"F3 with Shift", "\x1b[1;2Rx", {0, 61, 'x'}, {'x'}},
      {"parameters after intermediates", "\x1b[1 2;3qx", {'x'}, {'x'}},
      {"intermediates then a final", "\x1b[ !\"#Ax", {'x'}, {'x'}},
      {"private parameters", "\x1b[?1;2;3$yx", {'x'}, {'x'}},
      {"a mode report", "\x1b[2;1$yx", {'x'}, {'x'}},
      {"xterm's device attributes", "\x1b[?62;22cx", {'x'}, {'x'}},
      {"SyncTERM's device attributes", "\x1b[=67;84;101;114;109;1;332cx", {'x'}, {'x'}},
      {"unknown final", "\x1b[12;34zx", {'x'}, {'x'}},
      {"a control byte breaks it off", "\x1b[12;\rx", {13, 'x'}, {13, 'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool asked : {false, true}) {
      // Whole, and cut after every byte.
      for (bool cut : {false, true}) {
        KeyDecoder d;
        if (asked) d.expectCursorReport();
        if (cut) {
          for (char b : c.bytes) d.feed(std::string_view(&b, 1));
        } else {
          d.feed(c.bytes);
        }
        std::vector<int> keys;
        while (d.hasKey()) keys.push_back(d.nextKey());
        EXPECT_EQ(keys, asked ? c.answered : c.keys) << (asked ? "asked" : "not asked") << (cut ? ", cut" : "");
      }
    }
  }
  // A negative answer still answers the request it was for.
  KeyDecoder d;
  d.expectCursorReport();
  d.feed("\x1b[-1;-1R");
  EXPECT_EQ(d.reportsTaken(), 1u);
  ASSERT_TRUE(d.cursorReport());
  EXPECT_EQ(d.cursorReport()->row, -1);
}

// A client that says it is CTerm sends 7F for Delete from its first key;
// any other answer keeps 7F as Backspace until an 08 has come.
TEST(KeyDecoder, ACtermAnswerMakes7FDeleteFromTheFirstKey) {
  struct Case {
    std::string answer;
    std::vector<int> keys;
  };
  const std::vector<Case> cases = {
      {"\x1b[=67;84;101;114;109;1;332c", {0, 83, 8}},
      {"\x1b[=67;84;101;114;109c", {0, 83, 8}},
      {"\x1b[?1;2c", {8, 8}},
      {"\x1b[=68;84;101;114;109;1c", {8, 8}},
      {"", {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answer));
    KeyDecoder d;
    d.feed(c.answer + "\x7f\x08");
    std::vector<int> keys;
    while (d.hasKey()) keys.push_back(d.nextKey());
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(d.deviceAttributes().has_value(), !c.answer.empty());
  }
  // A local terminal's 7F stays Backspace whatever it answers.
  KeyDecoder local(KeyDecoder::Sender::LocalTerminal);
  local.feed("\x1b[=67;84;101;114;109;1;332c\x7f");
  ASSERT_TRUE(local.hasKey());
  EXPECT_EQ(local.nextKey(), 8);
}

TEST(KeyDecoder, EscDelayFromTheEnvironment) {
  const char* old = std::getenv("ESCDELAY");
  const std::string saved = old ? old : "";
  unsetenv("ESCDELAY");
  EXPECT_EQ(escDelayMs(), 25);
  setenv("ESCDELAY", "100", 1);
  EXPECT_EQ(escDelayMs(), 100);
  setenv("ESCDELAY", "0", 1);
  EXPECT_EQ(escDelayMs(), 0);
  setenv("ESCDELAY", "soon", 1);
  EXPECT_EQ(escDelayMs(), 25);
  if (old) setenv("ESCDELAY", saved.c_str(), 1); else unsetenv("ESCDELAY");
}

// A terminfo string capability in infocmp's source form, as bytes.
std::string unescapeTerminfo(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '^' && i + 1 < s.size()) {
      const char n = s[++i];
      out.push_back(n == '?' ? '\x7f' : static_cast<char>(n & 0x1F));
    } else if (c == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      switch (n) {
        case 'E': case 'e': out.push_back('\x1b'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 's': out.push_back(' '); break;
        default:
          if (n >= '0' && n <= '7') {
            int v = n - '0';
            for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k)
              v = v * 8 + (s[++i] - '0');
            out.push_back(v == 0 ? '\x80' : static_cast<char>(v));
          } else {
            out.push_back(n);  // \\ \, \^ \:
          }
      }
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::map<std::string, std::string> terminfoStrings(const std::string& term) {
  std::map<std::string, std::string> caps;
  const std::string cmd = "infocmp -1 -x " + term + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return caps;
  char line[1024];
  const std::regex cap(R"(^\s+([A-Za-z0-9]+)=(.*),$)");
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    std::smatch m;
    if (std::regex_match(l, m, cap)) caps[m[1]] = unescapeTerminfo(m[2]);
  }
  pclose(p);
  return caps;
}

TEST(KeyDecoder, KeyStringsOfTheTerminfoEntries) {
  std::map<std::string, std::vector<int>> want = {
      {"kcuu1", ext(72)}, {"kcud1", ext(80)}, {"kcub1", ext(75)}, {"kcuf1", ext(77)},
      {"khome", ext(71)}, {"kend", ext(79)},  {"kpp", ext(73)},   {"knp", ext(81)},
      {"kich1", ext(82)}, {"kdch1", ext(83)}, {"kbs", {8}},       {"kent", {13}},
      {"kcbt", ext(15)},  {"kri", ext(72)},   {"kind", ext(80)},  {"kfnd", ext(71)},
      {"kslt", ext(79)},
  };
  for (int f = 1; f <= 10; ++f) want["kf" + std::to_string(f)] = ext(58 + f);
  want["kf11"] = ext(133);
  want["kf12"] = ext(134);
  // Modified forms (the -x capabilities): the same keys.
  const std::map<std::string, int> modified = {{"kUP", 72}, {"kDN", 80}, {"kLFT", 75}, {"kRIT", 77},
                                               {"kHOM", 71}, {"kEND", 79}, {"kPRV", 73}, {"kNXT", 81},
                                               {"kIC", 82},  {"kDC", 83}};
  for (const auto& [name, scanCode] : modified) {
    if (name != "kUP" && name != "kDN") want[name] = ext(scanCode);
    for (int m = 2; m <= 8; ++m) want[name + std::to_string(m)] = ext(scanCode);
  }

  int checked = 0;
  for (const char* term : {"xterm", "xterm-256color", "rxvt-unicode", "linux", "screen", "tmux-256color", "vt220"}) {
    const auto caps = terminfoStrings(term);
    EXPECT_FALSE(caps.empty()) << "no terminfo entry for " << term;
    for (const auto& [name, bytes] : caps) {
      auto it = want.find(name);
      if (it == want.end()) continue;
      SCOPED_TRACE(std::string(term) + " " + name + " " + testing::PrintToString(bytes));
      EXPECT_EQ(decode(bytes), it->second);
      ++checked;
    }
    for (const char* basic : {"kcuu1", "kcud1", "kcub1", "kcuf1", "kf1"})
      EXPECT_TRUE(caps.count(basic)) << term << " lacks " << basic;
  }
  EXPECT_GT(checked, 150);
}

// Any byte stream, cut anywhere: the same keys as in one piece, and every
// 0 followed by its scan code.
TEST(KeyDecoderRobustness, RandomStreamsInRandomPieces) {
  std::mt19937 rng(7);
  const std::string pieces[] = {"\x1b", "[", "O", "1", ";", "5", "~", "A", "\xc3", "\xa4", "\xe2", "\x82",
                                "\xac", "\r", "\x7f", "a", "\x00", "\x03", "\n", "\b"};
  for (int round = 0; round < 300; ++round) {
    std::string stream;
    const int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i)
      stream += rng() % 4 ? pieces[rng() % std::size(pieces)] : std::string(1, static_cast<char>(rng() % 256));
    auto drain = [](KeyDecoder& d) {
      std::vector<int> keys;
      while (d.hasKey()) keys.push_back(d.nextKey());
      return keys;
    };
    KeyDecoder whole;
    whole.feed(stream);
    whole.timeOut();
    const std::vector<int> expected = drain(whole);

    KeyDecoder cut;
    std::vector<int> got;
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t len = 1 + rng() % 5;
      cut.feed(std::string_view(stream).substr(at, len));
      at += len;
      auto part = drain(cut);
      got.insert(got.end(), part.begin(), part.end());
    }
    cut.timeOut();
    auto rest = drain(cut);
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_EQ(got, expected) << ::testing::PrintToString(stream);
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (got[i] == 0) {
        ASSERT_LT(i + 1, got.size()) << "a 0 without its scan code";
        ++i;
      }
    }
  }
}

}  // namespace
}  // namespace vorn
