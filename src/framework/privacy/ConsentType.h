// The player's privacy decisions: consent types (bit flags), their statuses, and the records the consent
// service and its views exchange.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel::Privacy {

// Bit flags: a mask is any combination of the five single types.
enum class ConsentType : int {
  None = 0,
  PrivacyPolicy = 1,
  Analytics = 2,
  Profiling = 4,
  AdvertisingIdentifier = 8,
  Over16YearsOld = 16,
  All = 31,
};

enum class ConsentStatus : int { Unknown = 0, Granted = 1, Denied = 2 };

constexpr ConsentType operator|(ConsentType a, ConsentType b) {
  return static_cast<ConsentType>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr ConsentType operator&(ConsentType a, ConsentType b) {
  return static_cast<ConsentType>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr ConsentType operator~(ConsentType a) { return static_cast<ConsentType>(~static_cast<int>(a)); }
constexpr ConsentType& operator|=(ConsentType& a, ConsentType b) { return a = a | b; }
constexpr ConsentType& operator&=(ConsentType& a, ConsentType b) { return a = a & b; }

// True when the two masks share at least one bit.
constexpr bool HasAny(ConsentType mask, ConsentType bits) { return (mask & bits) != ConsentType::None; }
// True when every bit of `bits` is in `mask`.
constexpr bool HasAll(ConsentType mask, ConsentType bits) { return (mask & bits) == bits; }
// True for exactly one of the five single types.
constexpr bool IsSingleConsentType(ConsentType t) {
  const int v = static_cast<int>(t);
  return v > 0 && v <= static_cast<int>(ConsentType::All) && (v & (v - 1)) == 0;
}

// The single types in declaration order.
inline constexpr std::array<ConsentType, 5> kConsentTypeValues = {
    ConsentType::PrivacyPolicy, ConsentType::Analytics, ConsentType::Profiling,
    ConsentType::AdvertisingIdentifier, ConsentType::Over16YearsOld};

// Member name of a single type or of None/All; empty for anything else.
std::string_view ConsentTypeName(ConsentType t);
// Flags text: a member's name when the value is one ("All", "None"), else the single names joined by ", "
// in ascending order ("PrivacyPolicy, Analytics"), else the number (bits no member covers).
std::string ToString(ConsentType t);
// "Unknown", "Granted", "Denied", or the number for a value outside the enumeration.
std::string ToString(ConsentStatus s);

// Reads a mask from its number or from its flags text ("PrivacyPolicy, Analytics", "All", "None"; names
// compare exactly). None when the text names no member or the number holds bits outside All.
std::optional<ConsentType> ParseConsentType(std::string_view text);
std::optional<ConsentStatus> ParseConsentStatus(std::string_view text);

// One single type and its status.
struct ConsentState {
  Privacy::ConsentType ConsentType = Privacy::ConsentType::None;
  Privacy::ConsentStatus ConsentStatus = Privacy::ConsentStatus::Unknown;
  friend bool operator==(const ConsentState&, const ConsentState&) = default;
};

// What a consent view (or a consent request) ends with: the resulting states, or an error text.
struct ConsentViewResult {
  std::string Error;                                        // empty on success
  std::optional<std::vector<ConsentState>> ConsentsStates;  // absent on error

  static ConsentViewResult FromStates(std::vector<ConsentState> states) {
    ConsentViewResult r;
    r.ConsentsStates = std::move(states);
    return r;
  }
  static ConsentViewResult FromError(std::string error) {
    ConsentViewResult r;
    r.Error = std::move(error);
    return r;
  }
  bool HasError() const { return !Error.empty(); }
};

}  // namespace Norvel::Privacy
