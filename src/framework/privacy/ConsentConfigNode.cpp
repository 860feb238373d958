/*
 * Maps the consent configuration to its fields, using the same Describe calls for reading and
 * writing. Consent masks take a detour through DescribeConsentMask, which exchanges a raw JSON
 * value with the fields object so that a file may hold either a number or flag names.
 */
#include "framework/privacy/ConsentConfigNode.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace Norvel::Privacy {

namespace {
constexpr std::array<std::pair<ConsentStatus, std::string_view>, 3> kStatusNames = {
    {{ConsentStatus::Unknown, "Unknown"},
     {ConsentStatus::Granted, "Granted"},
     {ConsentStatus::Denied, "Denied"}}};
}

void DescribeConsentMask(ConfigFields& f, std::string_view name, ConsentType& value) {
  nlohmann::json raw;
  // Writing gives the number, so a mask that was read as names is saved as a number.
  if (!f.reading()) {
    raw = static_cast<int>(value);
    f.Field(name, raw);
    return;
  }
  f.Field(name, raw);
  if (raw.is_null()) return;  // absent: keep the default
  std::optional<ConsentType> parsed;
  // A number goes through the text parser as well, so both forms meet the same checks: 3 is parsed
  // as "3". A fraction, a boolean or a list stays unparsed and is reported below.
  if (raw.is_number_integer())
    parsed = ParseConsentType(std::to_string(raw.get<long long>()));
  else if (raw.is_string())
    parsed = ParseConsentType(raw.get<std::string>());
  if (parsed) {
    value = *parsed;
    return;
  }
  f.ReportError(name,
                "expected a consent mask: a number from 0 to 31 or names such as \"PrivacyPolicy, "
                "Analytics\" (PrivacyPolicy, Analytics, Profiling, AdvertisingIdentifier, "
                "Over16YearsOld, All, None), got " +
                    raw.dump());
}

void ConsentTypeViewConfiguration::Describe(ConfigFields& f) {
  DescribeConsentMask(f, "consentType", consentType);
  f.Field("consentViewTypeName", consentViewTypeName);
  f.Field("askForConsentAutomatically", askForConsentAutomatically);
}

void ConsentConfigNode::Describe(ConfigFields& f) {
  f.Field("consentTypeViewConfigurations", consentTypeViewConfigurations);
  f.Field("consentManagementViewTypeName", consentManagementViewTypeName);
  f.Field("consentStatusDataTypeName", consentStatusDataTypeName);
  f.Field("maskAdvertisingIdentifierValueWhenNotRequired", maskAdvertisingIdentifierValueWhenNotRequired);
  f.Field("editorAdvertisingIdentifierConsentStatus", editorAdvertisingIdentifierConsentStatus,
          std::span<const std::pair<ConsentStatus, std::string_view>>(kStatusNames));
}

}  // namespace Norvel::Privacy
