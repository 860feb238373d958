// The last impression target: a creative without an impression tracking address is reported to the Vopa
// server as a "display" event, under the player's analytics and advertising-identifier consent.
#pragma once

#include "framework/crosspromo/ITargets.h"
#include "framework/crosspromo/vopa/VopaRecords.h"
#include "framework/privacy/ConsentType.h"

#include <memory>
#include <string>

namespace Norvel::CrossPromo::Vopa {

class VopaImpressionTarget final : public IImpressionTarget {
 public:
  static constexpr std::string_view kFullName = "Norvel.CrossPromo.Vopa.VopaImpressionTarget";
  static constexpr std::string_view kEventPath = "api/event";

  ~VopaImpressionTarget() override;

  std::int32_t Priority() const override { return -10; }
  void Initialize() override;
  void Deinitialize() override;
  engine::Task<bool> ExecuteImpression(AdUnit adUnit, DisplayedAdInfo adInfo) override;

  struct State {
    std::string idfa{kDefaultIdfa};
    OptionalString idfv;
    std::string appId;
  };
  const State& state() const { return *state_; }

 private:
  void RequestAdvertisingIdentifier();
  void ConsentServiceOnConsentStatusChanged(Privacy::ConsentType consentType, Privacy::ConsentStatus status);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  bool subscribed_ = false;
};

}  // namespace Norvel::CrossPromo::Vopa
