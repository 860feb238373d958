// Fuzzes the readers of the locale variables (LC_ALL, LC_MESSAGES, LANG): the engine's language and
// region and the Java locale stand-in's parts are always well formed, whatever the variable holds.
#include "engine/core/Application.h"
#include "platform/standins/privacy/LocaleStandIn.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool AllOf(const std::string& s, int (*is)(int)) {
  for (unsigned char c : s)
    if (!is(c)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::standins::LocaleStandIn;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto parts = LocaleStandIn::Parse(text);
  if (!AllOf(parts.language, [](int c) { return std::islower(c); })) __builtin_trap();
  if (!parts.country.empty() && !AllOf(parts.country, [](int c) { return std::isupper(c); }) &&
      !(parts.country.size() == 3 && AllOf(parts.country, [](int c) { return std::isdigit(c); })))
    __builtin_trap();
  // The variable as the process sees it: up to the first NUL.
  const std::string value = text.substr(0, text.find('\0'));
  ::setenv("LC_ALL", value.c_str(), 1);
  if (LocaleStandIn::ProcessLocaleName() != value && !value.empty()) __builtin_trap();
  const std::string language = engine::Application::systemLanguage();
  const std::string region = engine::Application::systemRegion();
  if (language.size() != 2 || !AllOf(language, [](int c) { return std::islower(c); })) __builtin_trap();
  if (!region.empty() && (region.size() != 2 || !AllOf(region, [](int c) { return std::isupper(c); })))
    __builtin_trap();
  return 0;
}
