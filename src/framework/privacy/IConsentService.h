// What the rest of the program uses of the consent service: statuses, change notices and requests.
//
//   auto* consent = Norvel::Core::GetService<Norvel::Privacy::IConsentService>();
//   if (consent) consent->ConsentStatusChanged.Add(this, &Gate::OnConsentChanged);
//   ConsentViewResult r = co_await consent->AskForConsentAsync(ConsentType::PrivacyPolicy |
//   ConsentType::Analytics);
#pragma once

#include "engine/core/Event.h"
#include "engine/core/Task.h"
#include "framework/privacy/ConsentType.h"

#include <string_view>

namespace Norvel::Privacy {

class IConsentService {
 public:
  static constexpr std::string_view kFullName = "Norvel.Privacy.IConsentService";

  virtual ~IConsentService() = default;

  // (type, new status) for every change, on the main thread.
  engine::Event<ConsentType, ConsentStatus> ConsentStatusChanged;

  // Status of one single type; a mask, None or All logs a warning and gives Unknown.
  virtual ConsentStatus GetConsentStatus(ConsentType consentType) = 0;
  // Sets every single type in the mask (no notice, no save).
  virtual void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) = 0;
  // Shows the configured views for the mask in priority order and applies their results.
  virtual engine::Task<ConsentViewResult> AskForConsentAsync(ConsentType consentType) = 0;
  // Shows the consent-management view for every type and applies its result.
  virtual engine::Task<ConsentViewResult> OpenConsentManagementAsync() = 0;
};

}  // namespace Norvel::Privacy
