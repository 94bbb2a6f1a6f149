// What `vornapp --web` serves and to whom, as plain rules the server asks:
// the page's files built into the program (found by exact path, so no
// dots, escapes or doubled slashes ever reach a file), the origins that may
// open a call, a call's name, the listening address. No sockets here; the
// server in web_main.cpp feeds these the request's fields.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::web {

enum class AssetKind { Html, Script, Style, Text };

// One of the page's files as built in.
struct Asset {
  std::string_view path;  // the request path it is served at
  AssetKind kind;
  std::string_view bytes;
};

// Every file the page has (generated at build time).
std::span<const Asset> assets();

// The file a request target names (its query left aside), or nothing: any
// path not in the table byte for byte is not found.
const Asset* findAsset(std::string_view target);

// The Content-Type a kind is served with.
std::string_view mediaType(AssetKind kind);

// The path a call's WebSocket is opened at.
inline constexpr std::string_view kCallPath = "/door";

// The target names the call's path (its query left aside).
bool isCallPath(std::string_view target);

// Whether a page at origin may open a call on the server reached as host:
// the origin is the host itself (over http or, behind a proxy, https) or
// one of the allowed ones, compared without letter case and without a
// trailing slash. An empty or "null" origin never may.
bool originAllowed(std::string_view origin, std::string_view host, const std::vector<std::string>& allowed);

// An --origin value as it is compared (scheme://host[:port], lower case,
// no trailing slash), or nothing for one that is not of that form.
std::optional<std::string> normalOrigin(std::string_view origin);

// The line the caller past the last free one reads before the close.
inline constexpr std::string_view kBusyLine = "All lines are busy. Try again later.";

// A call's name and folder: its local date and time and a random part,
// e.g. 20270103-142501-3f9c01ab.
std::string callName(std::time_t when, std::uint32_t random);

// Where the server listens: "[ADDR:]PORT" (IPv4 dotted or [IPv6]); the
// address defaults to 127.0.0.1; port 0 takes any free one.
struct ListenAddress {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
};
std::optional<ListenAddress> parseListenAddress(std::string_view text);

}  // namespace vorn::web
