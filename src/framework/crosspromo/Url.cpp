/*
 * Cuts an absolute address into its parts by walking a shrinking view from left to right, and
 * builds a sibling address from the stored parts. Nothing is decoded or normalised, so the parts
 * joined again give the parsed text.
 */
#include "framework/crosspromo/Url.h"

#include <algorithm>
#include <cctype>

namespace Norvel::CrossPromo {

std::optional<Url> Url::Parse(std::string_view text) {
  const auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  Url url;
  url.scheme = std::string(text.substr(0, schemeEnd));
  if (!std::all_of(url.scheme.begin(), url.scheme.end(),
                   [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
    return std::nullopt;
  std::string_view rest = text.substr(schemeEnd + 3);
  const auto authorityEnd = rest.find_first_of("/?#");
  url.authority = std::string(rest.substr(0, authorityEnd));
  rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  std::string_view host = url.authority;
  // User info may hold a colon, so it goes first: "user:pw@host:80" leaves "host:80".
  if (auto at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
  if (!host.empty() && host.front() == '[') {
    // Brackets protect the colons of an IPv6 host: "[::1]:80" gives "[::1]". Without a "]", npos +
    // 1 wraps to 0 and the empty host is refused below.
    host = host.substr(0, host.find(']') + 1);
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  if (host.empty()) return std::nullopt;
  url.host = std::string(host);
  // The fragment is cut before the query because a "?" after "#" belongs to it: "/a#b?c" has no
  // query.
  const auto fragmentStart = rest.find('#');
  if (fragmentStart != std::string_view::npos) {
    url.fragment = std::string(rest.substr(fragmentStart));
    rest = rest.substr(0, fragmentStart);
  }
  const auto queryStart = rest.find('?');
  if (queryStart != std::string_view::npos) {
    url.query = std::string(rest.substr(queryStart));
    rest = rest.substr(0, queryStart);
  }
  url.path = std::string(rest);
  return url;
}

std::string Url::WithPath(std::string_view newPath) const {
  std::string p(newPath);
  if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
  // The fragment is dropped.
  return scheme + "://" + authority + p + query;
}

}  // namespace Norvel::CrossPromo
