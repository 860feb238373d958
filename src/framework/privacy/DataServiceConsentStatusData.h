// Consent statuses kept in the framework's data module. This program ships without that module, so the
// store cannot be created: a configuration naming it gets the error below and Unknown statuses.
#pragma once

#include "framework/privacy/IConsentStatusData.h"

#include <string_view>

namespace Norvel::Privacy {

class DataServiceConsentStatusData final : public IConsentStatusData {
 public:
  static constexpr std::string_view kFullName = "Norvel.Privacy.DataServiceConsentStatusData";
  static constexpr std::string_view kDataServiceInterface = "Norvel.Data.IDataService";
  static constexpr std::string_view kModuleMissing =
      "DataServiceConsentStatusData requires Data module that is not installed. Either install Data module "
      "or "
      "change '$consentStatusDataTypeName' in '$ConsentConfigNode'.";

  // Throws Norvel::InvalidOperationException(kModuleMissing) when the framework has no data service.
  DataServiceConsentStatusData();

  engine::Task<void> WaitForInitialization() override;
  ConsentStatus GetConsentStatus(ConsentType consentType) override;
  void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) override;
  engine::Task<bool> SaveConsentStatuses() override;

 private:
  // The data service's containers are reached through the data module's own interface, which this
  // program does not have: every access reports the service as missing.
  bool ReportMissingDataService() const;
};

}  // namespace Norvel::Privacy
