// Serves the game's rewarded-ad requests from the ads provider's mediated ads or the publisher's own
// cross-promotion rewarded ads: every N-th show ("VopaRewardedInterval") is a cross-promotion one, cross
// promotion stands in when the provider has nothing, and both sources' notices come out as one set of
// rewarded events. A shown cross-promotion ad is replaced at once. Lives on the facade's child object
// "RewardedMechanism".
#pragma once

#include "engine/core/Component.h"
#include "framework/crosspromo/Rewarded.h"
#include "sdk/facade/AdsInterfaces.h"
#include "sdk/facade/ComponentRef.h"

#include <memory>
#include <string>

namespace Tarvik::HyperCasual {

class RewardedMechanism : public engine::Component, public IRewardedMechanism {
 public:
  static constexpr const char* kIntervalParameter = "VopaRewardedInterval";

  int normalAdsCounter = 0;
  int cpRewardedInterval = -1;
  std::shared_ptr<Norvel::CrossPromo::Rewarded> cpRewarded;
  std::string lastPlacement;
  ComponentRef<IAdsProvider> adsProvider;

  void Initialize() override;
  void SetAdsProvider(IAdsProvider* provider) override;
  bool IsRewardedReady(const std::string& placement) override;
  bool IsCpRewardedReady();
  bool IsRewardedShowed() override;
  void ShowRewarded(const std::string& placement) override;
  void GetConfiguration();

  // Each raises the event of the same name.
  virtual void OnVideoCachedSuccessfulEvent();
  virtual void OnVideoDisplayEvent(const std::string& placement);
  virtual void OnVideoSuccessEvent();
  virtual void OnVideoFailEvent(const std::string& placement);
  virtual void OnVideoCanceledEvent();
  virtual void OnVideoClickEvent();

  void Awake() override;
  void OnDestroy() override;

 private:
  void LoadCpRewarded();
  void DestroyCpRewarded();
  void ShowCpRewarded();
  engine::Task<void> FailAtEndOfFrame();
  engine::Task<void> CpHiddenAtEndOfFrame(std::shared_ptr<Norvel::CrossPromo::Rewarded> ad);
  engine::Task<void> CpFailAtEndOfFrame();
  // Cross-promotion notices (any thread: handed to the main thread).
  void OnCpRewardedClick();
  void OnCpRewardedShown();
  void OnCpRewardedHidden();
  void OnCpRewardedFail();

  engine::WeakRef<RewardedMechanism> self_;
};

}  // namespace Tarvik::HyperCasual
