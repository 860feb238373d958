// Where consent statuses are kept between runs.
#pragma once

#include "engine/core/Task.h"
#include "framework/privacy/ConsentType.h"

namespace Norvel::Privacy {

class IConsentStatusData {
 public:
  virtual ~IConsentStatusData() = default;
  virtual engine::Task<void> WaitForInitialization() = 0;
  virtual ConsentStatus GetConsentStatus(ConsentType consentType) = 0;
  virtual void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) = 0;
  // Completes with true when the statuses were saved.
  virtual engine::Task<bool> SaveConsentStatuses() = 0;
};

}  // namespace Norvel::Privacy
