// Facts about the running application: its store identifier and the privacy-policy and
// terms-of-service addresses for the device language.
#pragma once

#include <string>
#include <string_view>

namespace Norvel::Metadata {

class IApplicationMetadataService {
 public:
  static constexpr std::string_view kFullName = "Norvel.Metadata.IApplicationMetadataService";

  virtual ~IApplicationMetadataService() = default;
  // The application identifier read at initialisation ("com.sandbash.rally").
  virtual const std::string& StoreApplicationIdentifier() const = 0;
  virtual std::string GetPrivacyPolicyUrl() const = 0;
  virtual std::string GetTermsOfServiceUrl() const = 0;
};

}  // namespace Norvel::Metadata
