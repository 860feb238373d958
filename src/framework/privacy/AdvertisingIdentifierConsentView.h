// The view for the advertising-identifier consent. It asks the player nothing: the platform's tracking
// setting decides, so it hands back the current state unchanged.
#pragma once

#include "framework/privacy/IConsentView.h"

#include <string_view>

namespace Norvel::Privacy {

class AdvertisingIdentifierConsentView final : public IConsentView {
 public:
  static constexpr std::string_view kFullName = "Norvel.Privacy.AdvertisingIdentifierConsentView";

  ConsentType SupportedConsentTypes() const override { return ConsentType::AdvertisingIdentifier; }
  engine::Task<ConsentViewResult> Show(std::vector<ConsentState> consentsStates) override;
};

}  // namespace Norvel::Privacy
