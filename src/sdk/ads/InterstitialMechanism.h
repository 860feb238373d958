// Serves the game's interstitial requests from the ads provider's mediated ads or the publisher's own
// cross-promotion interstitials: every N-th show ("VopaInterstitialInterval") is a cross-promotion one,
// each source stands in for the other when it has nothing, and both sources' notices come out as one set
// of interstitial events. Lives on the facade's child object "InterstitialMechanism".
#pragma once

#include "engine/core/Component.h"
#include "framework/crosspromo/IAd.h"
#include "sdk/facade/AdsInterfaces.h"
#include "sdk/facade/ComponentRef.h"

#include <memory>
#include <string>

namespace Tarvik::HyperCasual {

class InterstitialMechanism final : public engine::Component, public IInterstitialMechanism {
 public:
  static constexpr const char* kIntervalParameter = "VopaInterstitialInterval";

  int normalAdsCounter = 0;
  int cpInterstitialInterval = -1;
  std::shared_ptr<Norvel::CrossPromo::IAd> cpInterstitial;
  std::string lastPlacement;
  bool showBannerAgain = false;
  ComponentRef<IAdsProvider> adsProvider;

  void Initialize() override;
  void SetAdsProvider(IAdsProvider* provider) override;
  void StartCachingInterstitial();
  bool IsInterstitialReady(const std::string& placement) override;
  bool IsCpInterstitalReady();
  void ShowInterstitial(const std::string& placement) override;
  void GetConfiguration();

  void Awake() override;
  void OnDestroy() override;

 private:
  void LoadCpInterstitial();
  void DestroyCpInterstitial();
  void ShowCpInterstitial();
  engine::Task<void> FailAtEndOfFrame();
  engine::Task<void> CpCloseAtEndOfFrame();
  engine::Task<void> CpFailAtEndOfFrame();

  // Provider notices.
  void OnInterstitialDisplay(const std::string& placement);
  void OnInterstitialClose();
  void OnInterstitialFail();
  void OnInterstitialClick();
  // Cross-promotion notices (any thread: handed to the main thread).
  void OnInterstitialCpDisplay();
  void OnInterstitialCpClose();
  void OnInterstitialCpFail();
  void OnInterstitialCpClick();

  engine::WeakRef<InterstitialMechanism> self_;
};

}  // namespace Tarvik::HyperCasual
