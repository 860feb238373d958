// The application metadata service: the application identifier from the engine and the addresses of the
// "core_applicationMetadata" node, localized by the device language (SystemLocaleProvider).
#pragma once

#include "framework/core/CoreService.h"
#include "framework/privacy/ApplicationMetadataConfigNode.h"
#include "framework/privacy/IApplicationMetadataService.h"

#include <memory>
#include <string>
#include <string_view>

namespace Norvel::Metadata {

class ApplicationMetadataService final : public CoreService, public IApplicationMetadataService {
 public:
  static constexpr std::string_view kFullName = "Norvel.Metadata.ApplicationMetadataService";

  const std::string& StoreApplicationIdentifier() const override { return applicationIdentifier_; }
  // The row for the device language when `localizedUrls` has one (language compared without regard to
  // case), else the node's own address. Empty before initialisation.
  std::string GetPrivacyPolicyUrl() const override;
  std::string GetTermsOfServiceUrl() const override;
  // The first row whose language is the device language; nullptr when none is.
  const LocalizedPrivacyPolicyUrls* GetLocalizedUrls() const;

  const std::shared_ptr<ApplicationMetadataConfigNode>& configNode() const { return configNode_; }
  // The device language the rows are matched against: the locale's two-letter code, lower case.
  static std::string DeviceLanguage();

 protected:
  bool Initialize() override;

 private:
  std::shared_ptr<ApplicationMetadataConfigNode> configNode_;
  std::string applicationIdentifier_;
};

}  // namespace Norvel::Metadata
