// The parts of an absolute http(s) address that cross promotion works with: host, path and query, and
// the address with its path replaced. Anything without a scheme and a host is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Norvel::CrossPromo {

struct Url {
  std::string scheme;     // "https"
  std::string authority;  // "host:port" (user info included when present)
  std::string host;       // "host"
  std::string path;       // "/a/b", may be empty
  std::string query;      // "?x=1", with its "?"; empty when none
  std::string fragment;   // "#f", with its "#"

  static std::optional<Url> Parse(std::string_view text);
  std::string ToString() const { return scheme + "://" + authority + path + query + fragment; }
  // The same address with path `newPath` ("api/queue" becomes "/api/queue"); scheme, host, port and query kept.
  std::string WithPath(std::string_view newPath) const;
};

}  // namespace Norvel::CrossPromo
