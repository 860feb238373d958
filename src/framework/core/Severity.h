// Severities of the framework's log lines and the bit masks that filter them.
#pragma once

#include <cstdint>

namespace Norvel::FilteredLogger {

// A 32-bit bit set: a mask passes a severity when (mask & severity) != 0.
enum class Severity : std::uint32_t {
  None = 0,
  Info = 1,
  Warning = 2,
  Error = 4,
  All = 7,
};

// Every bit set: the mask new filters start with, so that severities added later also pass.
inline constexpr Severity kEverySeverity = static_cast<Severity>(2147483647u);

constexpr Severity operator|(Severity a, Severity b) {
  return static_cast<Severity>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr Severity operator&(Severity a, Severity b) {
  return static_cast<Severity>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr bool Passes(Severity mask, Severity severity) {
  return (static_cast<std::uint32_t>(mask) & static_cast<std::uint32_t>(severity)) != 0;
}

}  // namespace Norvel::FilteredLogger
