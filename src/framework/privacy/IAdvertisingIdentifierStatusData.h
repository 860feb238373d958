// The platform's source of the advertising-identifier consent (the system's ad-tracking setting).
#pragma once

#include "engine/core/Event.h"
#include "engine/core/Task.h"
#include "framework/privacy/ConsentType.h"

namespace Norvel::Privacy {

class IAdvertisingIdentifierStatusData {
 public:
  virtual ~IAdvertisingIdentifierStatusData() = default;
  // Raised on the main thread whenever the platform's answer changes the status.
  engine::Event<ConsentStatus> ConsentStatusChanged;

  virtual engine::Task<void> WaitForInitialization() = 0;
  virtual ConsentStatus GetConsentStatus() = 0;
  virtual void SetConsentStatus(ConsentStatus consentStatus) = 0;
};

}  // namespace Norvel::Privacy
