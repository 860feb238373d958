/*
 * Turns the process's locale variables into the language and country that Java callers read. Each
 * getDefault call reads the environment anew, splits the name with Parse and puts the parts into a
 * fresh Java object. That object's methods return captured copies, so a locale handed out earlier
 * keeps its values when the environment changes.
 */
#include "platform/standins/privacy/LocaleStandIn.h"

#include "platform/android/JavaClassRegistry.h"
#include "platform/android/JavaInstance.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace platform::standins {

namespace android = platform::android;

namespace {
// The cast matters: the cctype tests are undefined for negative values, which bytes above 127 are
// where char is signed. An empty text passes, so callers check the length too.
bool AllOf(std::string_view s, int (*test)(int)) {
  return std::all_of(s.begin(), s.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}
}  // namespace

PosixLocaleParts LocaleStandIn::Parse(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return {};
  const auto underscore = name.find('_');
  const std::string_view language = name.substr(0, underscore);
  // Without the npos test, npos + 1 would wrap to 0 and "de" would be taken as its own country.
  const std::string_view country =
      underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1);
  // Java's language subtags are 2 to 8 letters; its country codes two letters or three digits.
  if (language.size() < 2 || language.size() > 8 || !AllOf(language, std::isalpha)) return {};
  PosixLocaleParts parts;
  parts.language.resize(language.size());
  std::transform(language.begin(), language.end(), parts.language.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  // A country of any other shape is dropped while the language is kept: "de_AUT" gives "de" and no
  // country.
  if ((country.size() == 2 && AllOf(country, std::isalpha)) ||
      (country.size() == 3 && AllOf(country, std::isdigit))) {
    parts.country.resize(country.size());
    std::transform(country.begin(), country.end(), parts.country.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  }
  return parts;
}

std::string LocaleStandIn::ProcessLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return {};
}

void LocaleStandIn::Register() {
  android::JavaClassDef def;
  def.Static("getDefault", []() {
    const PosixLocaleParts parts = Parse(ProcessLocaleName());
    auto locale = std::make_shared<android::JavaInstance>(std::string(kClassName));
    locale->AddMethod("getLanguage", [language = parts.language]() { return language; });
    locale->AddMethod("getCountry", [country = parts.country]() { return country; });
    std::string text = parts.country.empty() ? parts.language : parts.language + "_" + parts.country;
    locale->AddMethod("toString", [text = std::move(text)]() { return text; });
    return android::AndroidJavaObject(std::move(locale));
  });
  android::JavaClassRegistry::Register(std::string(kClassName), std::move(def));
}

}  // namespace platform::standins
