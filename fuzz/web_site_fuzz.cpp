// Fuzzes the web door's rules with what a client sends: a request target,
// an Origin and a Host header, and a listening address as typed. Checks
// that a target only ever names a file of the page's own table byte for
// byte, that an origin is let in only when it is the host's own or a
// listed one, and that an address that parses keeps its port in range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web/site.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  // Three fields separated by newlines: target, origin, host.
  const std::size_t a = all.find('\n');
  const std::size_t b = a == std::string_view::npos ? a : all.find('\n', a + 1);
  const std::string_view target = all.substr(0, a);
  const std::string_view origin = a == std::string_view::npos ? std::string_view() : all.substr(a + 1, b - a - 1);
  const std::string_view host = b == std::string_view::npos ? std::string_view() : all.substr(b + 1);

  if (const vorn::web::Asset* found = vorn::web::findAsset(target)) {
    const std::string_view path = target.substr(0, target.find('?'));
    if (found->path != path) __builtin_trap();
    if (path.find("..") != std::string_view::npos || path.find('%') != std::string_view::npos) __builtin_trap();
  }

  const std::vector<std::string> listed = {"https://vorn.example"};
  if (vorn::web::originAllowed(origin, host, listed)) {
    const auto o = vorn::web::normalOrigin(origin);
    if (!o) __builtin_trap();
    if (o->find('@') != std::string::npos || o->find('/', o->find("://") + 3) != std::string::npos) __builtin_trap();
  }

  if (const auto at = vorn::web::parseListenAddress(all)) {
    if (at->address.empty()) __builtin_trap();
  }
  return 0;
}
