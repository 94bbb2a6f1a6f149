// The key decoder on any byte stream: cut into reads of any sizes it
// decodes as in one piece, it never holds more than a bounded number of
// bytes back, nothing waits after the Esc delay, every 0 is followed by its
// scan code, and the bytes given back are bytes that came.
//
// Input: the first byte chooses whether a cursor report is expected and
// whether the stream is taken as it is or shaped into control sequences,
// the next two seed the sizes of the reads, the rest is the stream.
//
// Shaped, the rest becomes a run of control sequences alone: cursor
// answers with any numbers (negative, empty, huge), and sequences of any
// parameter and intermediate bytes in any order with any final byte, some
// longer than the decoder's bound. No printable key may come out of them:
// every key is a 0 and its scan code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "keys_fuzz: broken: %s\n", what);
    std::abort();
  }
}

std::vector<int> drain(vorn::KeyDecoder& d) {
  std::vector<int> keys;
  while (d.hasKey()) keys.push_back(d.nextKey());
  return keys;
}

// Builds control sequences from the fuzzer's bytes: each sequence's first
// byte picks its shape and length, the next ones its body, one its final.
std::string shaped(std::string_view in) {
  static constexpr char kAnswerBytes[] = "0123456789;-";
  std::string out;
  std::size_t i = 0;
  auto next = [&] { return i < in.size() ? static_cast<unsigned char>(in[i++]) : 0u; };
  while (i < in.size()) {
    const unsigned head = next();
    const bool answer = (head & 0x80) != 0;
    const std::size_t length = head % 48;  // past the bound now and then
    out += "\x1b[";
    std::size_t body = 0;
    for (; body < length && i < in.size(); ++body) {
      const unsigned b = next();
      out.push_back(answer ? kAnswerBytes[b % 12] : static_cast<char>(0x20 + b % 32));
    }
    const unsigned f = next();
    const char final = answer && (f & 1) != 0 ? 'R' : static_cast<char>(0x40 + f % 63);
    out.push_back(final);
    // An X10 mouse report carries three bytes of its own.
    if (final == 'M' && body == 0) out += "   ";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool expectReport = (data[0] & 1) != 0;
  std::minstd_rand rng(static_cast<unsigned>(data[1]) << 8 | data[2]);
  const bool sequencesOnly = (data[0] & 2) != 0;
  const std::string_view raw(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::string built = sequencesOnly ? shaped(raw) : std::string();
  const std::string_view stream = sequencesOnly ? std::string_view(built) : raw;

  vorn::KeyDecoder whole;
  if (expectReport) whole.expectCursorReport();
  whole.feed(stream);
  check(whole.pendingBytes() <= vorn::KeyDecoder::kMaxSequence, "bounded in one piece");
  // What waits before the delay is the end of the stream, as sent.
  const std::string unread = whole.unreadBytes();
  check(unread.size() >= whole.pendingBytes() &&
            stream.ends_with(std::string_view(unread).substr(unread.size() - whole.pendingBytes())),
        "the waiting bytes are the stream's last");
  whole.timeOut();
  check(whole.pendingBytes() == 0 && !whole.waitsForMore(), "nothing waits after the delay");
  const std::vector<int> expected = drain(whole);

  vorn::KeyDecoder cut;
  if (expectReport) cut.expectCursorReport();
  std::vector<int> got;
  for (std::size_t at = 0; at < stream.size();) {
    // Mostly small reads, sometimes large ones, as terminals deliver them.
    const std::size_t len = rng() % 4 == 0 ? 1 + rng() % 600 : 1 + rng() % 8;
    cut.feed(stream.substr(at, len));
    at += len;
    check(cut.pendingBytes() <= vorn::KeyDecoder::kMaxSequence, "bounded in pieces");
    // Some keys are taken at once, others stay for a while.
    if (rng() % 2 == 0) {
      const std::vector<int> part = drain(cut);
      got.insert(got.end(), part.begin(), part.end());
    }
  }
  cut.timeOut();
  check(cut.pendingBytes() == 0 && !cut.waitsForMore(), "nothing waits after the delay, in pieces");
  const std::vector<int> rest = drain(cut);
  got.insert(got.end(), rest.begin(), rest.end());

  check(got == expected, "the same keys in pieces as in one piece");
  check(expectReport || !whole.cursorReport(), "a report only when one was asked for");
  check((whole.cursorReport().has_value()) == (cut.cursorReport().has_value()), "the same report");
  for (std::size_t i = 0; i < got.size(); ++i) {
    check(!sequencesOnly || got[i] == 0, "no printable key from inside a control sequence");
    if (got[i] == 0) {
      check(i + 1 < got.size() && got[i + 1] != 0, "a 0 with its scan code");
      ++i;
    }
  }
  return 0;
}
