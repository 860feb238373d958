// Desktop stand-in of "java.util.Locale": getDefault() is the process locale from LC_ALL, LC_MESSAGES or
// LANG (the first one set), as Java reports it: "de_AT.UTF-8" gives language "de" and country "AT"; the C
// and POSIX locales give neither.
#pragma once

#include <string>
#include <string_view>

namespace platform::standins {

struct PosixLocaleParts {
  std::string language;  // lower case; empty when the locale names none
  std::string country;   // upper case letters or a three-digit area code; empty when none
  friend bool operator==(const PosixLocaleParts&, const PosixLocaleParts&) = default;
};

class LocaleStandIn {
 public:
  static constexpr std::string_view kClassName = "java.util.Locale";

  static void Register();
  // "ll[_CC][.encoding][@modifier]"; anything that is not of that form gives empty parts.
  static PosixLocaleParts Parse(std::string_view posixLocale);
  // The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; empty when none is.
  static std::string ProcessLocaleName();
};

}  // namespace platform::standins
