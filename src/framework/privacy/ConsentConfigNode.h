// Configuration of the consent service ("consent"): which view asks for which types, whether it is asked
// at start, the consent-management view and the status store.
#pragma once

#include "framework/core/ConfigNode.h"
#include "framework/privacy/ConsentType.h"

#include <string>
#include <string_view>
#include <vector>

namespace Norvel::Privacy {

// One row: a view (by type name) asks for a mask of types.
struct ConsentTypeViewConfiguration {
  ConsentType consentType = ConsentType::None;  // a mask; files give a number or "PrivacyPolicy, Analytics"
  std::string consentViewTypeName;              // "Norvel.Privacy.PrivacyPolicyView"
  bool askForConsentAutomatically = false;      // asked once after start while any of its types is Unknown

  void Describe(ConfigFields& f);
};

class ConsentConfigNode final : public ConfigNode {
 public:
  static constexpr std::string_view ConfigKey = "consent";
  static constexpr std::string_view DefaultNodeFileName = "Consent Config Node";
  static constexpr std::string_view kTypeName = "ConsentConfigNode";

  std::vector<ConsentTypeViewConfiguration> consentTypeViewConfigurations;
  std::string consentManagementViewTypeName;
  std::string consentStatusDataTypeName;  // "Norvel.Privacy.SettingsConsentStatusData"
  // Kept for configurations written by the authoring tools; not read at run time.
  bool maskAdvertisingIdentifierValueWhenNotRequired = true;
  ConsentStatus editorAdvertisingIdentifierConsentStatus = ConsentStatus::Granted;

  void Describe(ConfigFields& f) override;
};

// Reads a consent mask stored as a number or as flags text; reports anything else and keeps `value`.
void DescribeConsentMask(ConfigFields& f, std::string_view name, ConsentType& value);

}  // namespace Norvel::Privacy
