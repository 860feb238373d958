// Parameter values and country codes are compared in ASCII upper case: the same on every device, whatever
// its language.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace Tarvik::HyperCasual {

inline std::string AsciiUpper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace Tarvik::HyperCasual
