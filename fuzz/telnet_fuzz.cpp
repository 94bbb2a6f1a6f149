// The telnet filter on any byte stream: cut into reads of any sizes it
// gives the data and the answers it gives in one piece; no byte of a
// command is data (the data never outgrows the bytes that are not IAC
// sequences); every answer is a whole WILL/WONT/DO/DONT; an option is
// refused at most once per side; window sizes are never 0.
//
// Input: the first two bytes seed the sizes of the reads, the rest is the
// stream.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "door/telnet.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "telnet_fuzz: broken: %s\n", what);
    std::abort();
  }
}

struct Result {
  std::string data;
  std::string replies;
  std::size_t sizes = 0;
};

Result run(std::string_view stream, std::minstd_rand* rng) {
  vorn::telnet::InputFilter f;
  Result r;
  std::size_t at = 0;
  while (at < stream.size()) {
    const std::size_t n = rng ? 1 + (*rng)() % 17 : stream.size();
    f.feed(stream.substr(at, n), r.data);
    at += std::min(n, stream.size() - at);
    r.replies += f.takeReplies();
    for (const auto& s : f.takeWindowSizes()) {
      check(s.size.columns > 0 && s.size.rows > 0, "a window size of 0");
      ++r.sizes;
    }
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::minstd_rand rng(static_cast<unsigned>(data[0]) << 8 | data[1]);
  const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

  const Result whole = run(stream, nullptr);
  const Result cut = run(stream, &rng);
  check(whole.data == cut.data, "the data depends on the cuts");
  check(whole.replies == cut.replies, "the answers depend on the cuts");
  check(whole.sizes == cut.sizes, "the window sizes depend on the cuts");

  std::size_t plain = 0;
  for (char c : stream)
    if (static_cast<std::uint8_t>(c) != vorn::telnet::kIac) ++plain;
  check(whole.data.size() <= plain + stream.size() / 2, "more data than came");

  check(whole.replies.size() % 3 == 0, "an answer cut short");
  std::array<int, 512> refusals{};
  for (std::size_t i = 0; i < whole.replies.size(); i += 3) {
    const auto iac = static_cast<std::uint8_t>(whole.replies[i]);
    const auto verb = static_cast<std::uint8_t>(whole.replies[i + 1]);
    const auto option = static_cast<std::uint8_t>(whole.replies[i + 2]);
    check(iac == vorn::telnet::kIac && verb >= vorn::telnet::kWill && verb <= vorn::telnet::kDont,
          "an answer that is no option command");
    const bool usSide = verb == vorn::telnet::kWill || verb == vorn::telnet::kWont;
    const bool accepted = option == vorn::telnet::kEcho || option == vorn::telnet::kSuppressGoAhead ||
                          option == vorn::telnet::kBinary || (!usSide && option == vorn::telnet::kNaws);
    if (!accepted) check(++refusals[(usSide ? 256 : 0) + option] <= 1, "an option refused twice");
  }
  return 0;
}
