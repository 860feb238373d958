// The persistent key of a consent status: "consent_status_" plus the single type's member name.
#pragma once

#include "framework/privacy/ConsentType.h"

#include <string>
#include <string_view>

namespace Norvel::Privacy {

class ConsentStatusDataUtility {
 public:
  static constexpr std::string_view kPrefKeyPrefix = "consent_status_";
  static std::string GetConsentStatusPrefKey(ConsentType consentType);
  // A stored int read back as a status; values outside the enumeration read as Unknown.
  static ConsentStatus FromStoredValue(int value);
};

}  // namespace Norvel::Privacy
