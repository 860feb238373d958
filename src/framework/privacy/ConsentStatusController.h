// Routes consent statuses: the advertising-identifier consent to the platform's source, every other type
// to the configured status store, and passes the platform's change notices on.
#pragma once

#include "engine/core/Event.h"
#include "engine/core/Task.h"
#include "framework/privacy/IAdvertisingIdentifierStatusData.h"
#include "framework/privacy/IConsentStatusData.h"

#include <memory>
#include <string_view>

namespace Norvel::Privacy {

class ConsentStatusController {
 public:
  static constexpr std::string_view kTypeName = "ConsentStatusController";

  // Creates the store named `consentStatusDataTypeName` and the platform's advertising-identifier
  // source; either may be missing (logged), which leaves its statuses Unknown.
  explicit ConsentStatusController(std::string_view consentStatusDataTypeName);
  ~ConsentStatusController();
  ConsentStatusController(const ConsentStatusController&) = delete;
  ConsentStatusController& operator=(const ConsentStatusController&) = delete;

  engine::Event<ConsentType, ConsentStatus> ConsentStatusChanged;

  engine::Task<void> WaitForInitialization();
  ConsentStatus GetConsentStatus(ConsentType consentType);
  void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus);
  engine::Task<bool> SaveConsentStatuses();

  IConsentStatusData* consentStatusData() const { return consentStatusData_.get(); }
  IAdvertisingIdentifierStatusData* advertisingIdentifierStatusData() const {
    return advertisingIdentifierStatusData_.get();
  }

 private:
  void OnAdvertisingIdentifierStatusChanged(ConsentStatus status);

  std::unique_ptr<IConsentStatusData> consentStatusData_;
  std::unique_ptr<IAdvertisingIdentifierStatusData> advertisingIdentifierStatusData_;
};

}  // namespace Norvel::Privacy
