// The Vopa connector: once per start, after the advertising identifier is settled under the player's
// consent, one queue request to the publisher's ad server; its answer becomes the waterfalls of the four
// ad unit controllers.
#pragma once

#include "framework/crosspromo/IWaterfallsSource.h"
#include "framework/crosspromo/vopa/VopaConfigNode.h"
#include "framework/crosspromo/vopa/VopaRecords.h"
#include "framework/privacy/ConsentType.h"

#include <memory>
#include <string>

namespace Norvel::CrossPromo::Vopa {

class VopaWaterfallSource final : public IWaterfallsSource, public std::enable_shared_from_this<VopaWaterfallSource> {
 public:
  static constexpr std::string_view kFullName = "Norvel.CrossPromo.Vopa.VopaWaterfallSource";
  static constexpr int kAttempts = 3;
  static constexpr float kRetryDelaySeconds = 3;
  static constexpr std::string_view kQueuePath = "api/queue";

  ~VopaWaterfallSource() override;

  void Initialize(AdControllerGetter getAdController) override;
  void Deinitialize() override;
  engine::Task<std::shared_ptr<IAdSignature>> GetSkAdNetworkSignatureAsync(std::string promotedAppId, AdUnit adUnit,
                                                                          std::uint16_t fidelityType) override;

  const std::string& idfa() const { return state_->idfa; }

  // The flow's state lives apart from the source so that a query still running when the service lets go
  // of the source finishes safely.
  struct State {
    AdControllerGetter getAdController;
    std::shared_ptr<VopaConfigNode> configNode;
    std::string idfa{kDefaultIdfa};
    OptionalString idfv;  // always null here
    std::string appId;
    bool subscribed = false;
  };

 private:
  void ProcessConsentStatus(Privacy::ConsentStatus status);
  void ConsentServiceOnConsentStatusChanged(Privacy::ConsentType consentType, Privacy::ConsentStatus status);
  void Unsubscribe();

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace Norvel::CrossPromo::Vopa
