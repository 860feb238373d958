#include "framework/privacy/SettingsConsentStatusData.h"

#include "engine/core/Settings.h"
#include "framework/privacy/ConsentStatusDataUtility.h"

namespace Norvel::Privacy {

engine::Task<void> SettingsConsentStatusData::WaitForInitialization() { co_return; }

ConsentStatus SettingsConsentStatusData::GetConsentStatus(ConsentType consentType) {
  return ConsentStatusDataUtility::FromStoredValue(
      engine::Settings::GetInt(ConsentStatusDataUtility::GetConsentStatusPrefKey(consentType), 0));
}

void SettingsConsentStatusData::SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) {
  engine::Settings::SetInt(ConsentStatusDataUtility::GetConsentStatusPrefKey(consentType),
                           static_cast<int>(consentStatus));
}

engine::Task<bool> SettingsConsentStatusData::SaveConsentStatuses() {
  // The values are in the store already; the file write is what makes them survive, so its failure is
  // reported rather than hidden.
  co_return engine::Settings::Save();
}

}  // namespace Norvel::Privacy
