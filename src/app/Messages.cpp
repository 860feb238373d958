/*
 * Makes outside text printable and builds capped error lists from it. ListErrors passes each error
 * through Printable, so a line break inside an error cannot split its line.
 */
#include "app/Messages.h"

#include <cstdio>

namespace app {

std::string Printable(std::string_view text, std::size_t maxLength) {
  std::string out;
  for (const char ch : text) {
    // The test counts escaped output before each byte, so an escape may overshoot: with maxLength
    // 3, "ab" and a newline give ab\x0a, without "...".
    if (out.size() >= maxLength) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7f || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string ListErrors(const std::vector<std::string>& errors, std::size_t shown, std::string_view indent) {
  // Error texts quote the file's words; long ones are cut, but a line's place must stay readable.
  constexpr std::size_t kMaxErrorLength = 200;
  std::string out;
  for (std::size_t i = 0; i < errors.size() && i < shown; ++i) {
    out += indent;
    out += Printable(errors[i], kMaxErrorLength);
    out += '\n';
  }
  if (errors.size() > shown) {
    const std::size_t more = errors.size() - shown;
    out += indent;
    out += "... and " + std::to_string(more) + (more == 1 ? " more error\n" : " more errors\n");
  }
  return out;
}

}  // namespace app
