// Consent statuses in the engine's persistent settings, one int per single type.
#pragma once

#include "framework/privacy/IConsentStatusData.h"

#include <string_view>

namespace Norvel::Privacy {

class SettingsConsentStatusData final : public IConsentStatusData {
 public:
  static constexpr std::string_view kFullName = "Norvel.Privacy.SettingsConsentStatusData";

  engine::Task<void> WaitForInitialization() override;  // ready at once
  ConsentStatus GetConsentStatus(ConsentType consentType) override;
  void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) override;
  // Writes the settings file now, so decisions survive a crash; false when it could not be written.
  engine::Task<bool> SaveConsentStatuses() override;
};

}  // namespace Norvel::Privacy
