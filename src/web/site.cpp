// The web server's rules: the page's files by exact path, the origin check
// for a call, the call's name and the listening address. Each is a pure
// function of its arguments, tested from tables.
#include "web/site.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vorn::web {

namespace {

std::string_view pathOf(std::string_view target) {
  const std::size_t q = target.find('?');
  return q == std::string_view::npos ? target : target.substr(0, q);
}

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

const Asset* findAsset(std::string_view target) {
  const std::string_view path = pathOf(target);
  for (const Asset& a : assets())
    if (a.path == path) return &a;
  return nullptr;
}

std::string_view mediaType(AssetKind kind) {
  switch (kind) {
    case AssetKind::Html: return "text/html; charset=utf-8";
    case AssetKind::Script: return "text/javascript; charset=utf-8";
    case AssetKind::Style: return "text/css; charset=utf-8";
    case AssetKind::Text: break;
  }
  return "text/plain; charset=utf-8";
}

bool isCallPath(std::string_view target) { return pathOf(target) == kCallPath; }

std::optional<std::string> normalOrigin(std::string_view origin) {
  std::string o = lowered(origin);
  while (!o.empty() && o.back() == '/') o.pop_back();
  const std::size_t sep = o.find("://");
  if (sep == std::string::npos || sep == 0 || sep + 3 >= o.size()) return std::nullopt;
  const std::string scheme = o.substr(0, sep);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string rest = o.substr(sep + 3);
  if (rest.find_first_of("/?#@ \t") != std::string::npos) return std::nullopt;
  return o;
}

bool originAllowed(std::string_view origin, std::string_view host, const std::vector<std::string>& allowed) {
  const std::optional<std::string> o = normalOrigin(origin);
  if (!o) return false;
  if (!host.empty() && host.find_first_of("/?#@ \t") == std::string_view::npos) {
    const std::string h = lowered(host);
    if (*o == "http://" + h || *o == "https://" + h) return true;
  }
  for (const std::string& a : allowed) {
    const std::optional<std::string> n = normalOrigin(a);
    if (n && *n == *o) return true;
  }
  return false;
}

std::string callName(std::time_t when, std::uint32_t random) {
  std::tm t{};
  localtime_r(&when, &t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d-%08x", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<unsigned>(random));
  return buf;
}

std::optional<ListenAddress> parseListenAddress(std::string_view text) {
  ListenAddress out;
  std::string_view port = text;
  if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string addr(text.substr(0, colon));
    port = text.substr(colon + 1);
    if (addr.size() >= 2 && addr.front() == '[' && addr.back() == ']') {
      addr = addr.substr(1, addr.size() - 2);
      in6_addr a6{};
      if (inet_pton(AF_INET6, addr.c_str(), &a6) != 1) return std::nullopt;
    } else {
      in_addr a4{};
      if (inet_pton(AF_INET, addr.c_str(), &a4) != 1) return std::nullopt;
    }
    out.address = addr;
  }
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const long p = std::stol(std::string(port));
  if (p > 65535) return std::nullopt;  // 0: any free port, told at the start
  out.port = static_cast<std::uint16_t>(p);
  return out;
}

}  // namespace vorn::web
