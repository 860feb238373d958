// Configuration of the application metadata ("core_applicationMetadata"): the privacy-policy and
// terms-of-service addresses, per language when rows are given, and the store facts of the application.
#pragma once

#include "framework/core/ConfigNode.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel::Metadata {

// The addresses for one device language.
struct LocalizedPrivacyPolicyUrls {
  std::string isoLanguageCode;  // two-letter language code, any letter case
  std::string privacyPolicyUrl;
  std::string termsOfServiceUrl;

  void Describe(ConfigFields& f);
};

class ApplicationMetadataConfigNode final : public ConfigNode {
 public:
  static constexpr std::string_view ConfigKey = "core_applicationMetadata";
  static constexpr std::string_view DefaultNodeFileName = "Application Metadata Config Node";
  // The attribution-report endpoint configurations carry by default, and the one they carried before.
  static constexpr std::string_view kDefaultAdvertisingAttributionReportEndpoint =
      "https://attribution-report.norvel.invalid/v2/report";
  static constexpr std::string_view kFormerDefaultAdvertisingAttributionReportEndpoint =
      "https://attribution-report.norvel.invalid/v1/report";

  std::int32_t companyIndex = 0;
  std::string termsOfServiceUrl;
  std::string privacyPolicyUrl;
  std::vector<LocalizedPrivacyPolicyUrls> localizedUrls;
  std::string advertisingAttributionReportEndpoint{kDefaultAdvertisingAttributionReportEndpoint};
  std::string appStoreId;

  void Describe(ConfigFields& f) override;
  // Brings a configuration written with the former default endpoint up to the current one; true when the
  // node changed. Runs after every read.
  bool UpgradeVersion();
  bool Validate() override { return UpgradeVersion(); }
};

}  // namespace Norvel::Metadata
