// Names and texts of the consent enumerations, as logs and configuration files write them.
#include "framework/privacy/ConsentType.h"

#include <charconv>

namespace Norvel::Privacy {

namespace {

struct NamedType {
  ConsentType value;
  std::string_view name;
};
// Ascending by value, the order flags texts list their names in.
constexpr std::array<NamedType, 7> kTypeNames = {
    {{ConsentType::None, "None"},
     {ConsentType::PrivacyPolicy, "PrivacyPolicy"},
     {ConsentType::Analytics, "Analytics"},
     {ConsentType::Profiling, "Profiling"},
     {ConsentType::AdvertisingIdentifier, "AdvertisingIdentifier"},
     {ConsentType::Over16YearsOld, "Over16YearsOld"},
     {ConsentType::All, "All"}}};

// Returns a view into the caller's characters, so the result lives only as long as they do.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<int> ParseInt(std::string_view s) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be the number: "3abc" stops the conversion early and is refused, as is a
  // value too large for int.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string_view ConsentTypeName(ConsentType t) {
  for (const auto& n : kTypeNames)
    if (n.value == t) return n.name;
  return {};
}

std::string ToString(ConsentType t) {
  // Takes single types, None and All from the table, so the loop below only sees real
  // combinations.
  if (auto name = ConsentTypeName(t); !name.empty()) return std::string(name);
  const int v = static_cast<int>(t);
  // A bit outside All makes the whole value a number: 33 holds bit 32 and gives "33", not
  // "PrivacyPolicy".
  if (v < 0 || (v & ~static_cast<int>(ConsentType::All)) != 0) return std::to_string(v);
  std::string out;
  for (const auto& n : kTypeNames) {
    // All shares a bit with every mask that gets here, so without the single-type check its name
    // would be added to each list.
    if (!IsSingleConsentType(n.value) || !HasAny(t, n.value)) continue;
    if (!out.empty()) out += ", ";
    out += n.name;
  }
  return out;
}

std::string ToString(ConsentStatus s) {
  switch (s) {
    case ConsentStatus::Unknown:
      return "Unknown";
    case ConsentStatus::Granted:
      return "Granted";
    case ConsentStatus::Denied:
      return "Denied";
  }
  return std::to_string(static_cast<int>(s));
}

std::optional<ConsentType> ParseConsentType(std::string_view text) {
  text = Trim(text);
  // Numbers come first: "3" is PrivacyPolicy with Analytics, while "32" is refused here and not
  // tried as a name.
  if (auto number = ParseInt(text)) {
    if (*number < 0 || (*number & ~static_cast<int>(ConsentType::All)) != 0) return std::nullopt;
    return static_cast<ConsentType>(*number);
  }
  if (text.empty()) return std::nullopt;
  ConsentType mask = ConsentType::None;
  // Each pass takes the text up to the next comma. "PrivacyPolicy, Analytics" sets the mask to 1,
  // then the trimmed second part makes it 3. Without a comma, substr takes the rest and the loop
  // ends. Repeated names change nothing, since bits are only added.
  for (;;) {
    const auto comma = text.find(',');
    const std::string_view part = Trim(text.substr(0, comma));
    bool found = false;
    for (const auto& n : kTypeNames) {
      if (n.name == part) {
        mask |= n.value;
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;  // also an empty part: "PrivacyPolicy, " or ", Analytics"
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return mask;
}

std::optional<ConsentStatus> ParseConsentStatus(std::string_view text) {
  text = Trim(text);
  if (auto number = ParseInt(text)) {
    // The enumerators run from 0 to 2, so the cast below always gives a named status.
    if (*number < 0 || *number > 2) return std::nullopt;
    return static_cast<ConsentStatus>(*number);
  }
  for (ConsentStatus s : {ConsentStatus::Unknown, ConsentStatus::Granted, ConsentStatus::Denied})
    if (ToString(s) == text) return s;
  return std::nullopt;
}

}  // namespace Norvel::Privacy
