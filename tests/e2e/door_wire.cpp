#include "e2e/door_wire.h"

#include <cstdint>
#include <vector>

namespace vorn::e2e {

std::string telnetData(std::string_view wire) {
  std::string out;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(wire[i]);
    if (b != 255) {
      out.push_back(wire[i]);
      continue;
    }
    if (i + 1 >= wire.size()) break;
    const auto c = static_cast<std::uint8_t>(wire[++i]);
    if (c == 255) {
      out.push_back(wire[i]);
    } else if (c >= 251 && c <= 254) {
      ++i;
    } else if (c == 250) {
      while (i + 1 < wire.size() && !(static_cast<std::uint8_t>(wire[i]) == 255 && static_cast<std::uint8_t>(wire[i + 1]) == 240)) ++i;
      ++i;
    }
  }
  return out;
}

namespace {

std::string show(std::string_view seq) {
  std::string s;
  for (char c : seq) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 32 || b >= 127) {
      s += "\\x";
      const char* hex = "0123456789abcdef";
      s += hex[b >> 4];
      s += hex[b & 15];
    } else {
      s += c;
    }
  }
  return s;
}

bool allowedCsi(const std::string& params, char final) {
  std::vector<std::string> parts{""};
  for (char c : params) {
    if (c == ';')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  auto number = [](const std::string& p, int& v) {
    if (p.empty()) {
      v = -1;
      return true;
    }
    v = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    return true;
  };
  if (!params.empty() && params[0] == '?') return (params == "?25" || params == "?7") && (final == 'h' || final == 'l');
  std::vector<int> v;
  for (const std::string& p : parts) {
    int n = 0;
    if (!number(p, n)) return false;
    v.push_back(n);
  }
  switch (final) {
    case 'm':
      for (int n : v)
        if (!(n == -1 || n == 0 || n == 1 || n == 5 || (n >= 30 && n <= 37) || (n >= 40 && n <= 47))) return false;
      return true;
    case 'H': return v.size() <= 2 && v[0] != 0 && (v.size() < 2 || v[1] != 0);
    case 'A': case 'B': case 'C': case 'D': case 'L': case 'M': return v.size() == 1 && v[0] != 0;
    case 'J': return v.size() == 1 && v[0] == 2;
    case 'K': return v.size() == 1 && (v[0] == -1 || v[0] == 0);
    case 'n': return v.size() == 1 && v[0] == 6;  // the cursor position request BBS clients answer
    case 'c': return v.size() == 1 && (v[0] == -1 || v[0] == 0);  // the device attributes request, at the start
    default: return false;
  }
}

}  // namespace

std::string firstOutsideSubset(std::string_view data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(data[i]);
    if (b == 27) {
      if (i + 1 >= data.size() || data[i + 1] != '[') return "an escape that opens no CSI at byte " + std::to_string(i) + ": " + show(data.substr(i, 8));
      std::size_t j = i + 2;
      std::string params;
      while (j < data.size() && ((data[j] >= '0' && data[j] <= '9') || data[j] == ';' || data[j] == '?')) params += data[j++];
      if (j >= data.size()) return "an unfinished sequence at the end: " + show(data.substr(i));
      if (!allowedCsi(params, data[j])) return "sequence outside the subset at byte " + std::to_string(i) + ": " + show(data.substr(i, j + 1 - i));
      i = j;
    } else if (b < 32 && b != '\r' && b != '\n' && b != 7) {
      return "control byte " + std::to_string(b) + " at byte " + std::to_string(i) + " after " + show(data.substr(i >= 12 ? i - 12 : 0, 12));
    }
  }
  return {};
}

}  // namespace vorn::e2e
