/*
 * Turns a consent type into its storage key, such as "consent_status_Analytics", and a stored int
 * into a status by comparing it with Granted and Denied.
 */
#include "framework/privacy/ConsentStatusDataUtility.h"

namespace Norvel::Privacy {

std::string ConsentStatusDataUtility::GetConsentStatusPrefKey(ConsentType consentType) {
  std::string key(kPrefKeyPrefix);
  key += ToString(consentType);
  return key;
}

ConsentStatus ConsentStatusDataUtility::FromStoredValue(int value) {
  if (value == static_cast<int>(ConsentStatus::Granted)) return ConsentStatus::Granted;
  if (value == static_cast<int>(ConsentStatus::Denied)) return ConsentStatus::Denied;
  return ConsentStatus::Unknown;
}

}  // namespace Norvel::Privacy
