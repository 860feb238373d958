// Keeps the game's banner on screen while the game wants one: the provider's mediated banner or, every
// N-th turn ("VopaBannerInterval"), a cross-promotion banner; reloads after the refresh time
// ("BannerRefreshTime") so the turns rotate; hides the banner while a full-screen ad is on screen and
// brings it back afterwards; and limits how long one cross-promotion banner is reused. Lives on the
// facade's child object "BannerMechanism".
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "framework/crosspromo/IAd.h"
#include "sdk/facade/AdsInterfaces.h"
#include "sdk/facade/ComponentRef.h"

#include <memory>

namespace Tarvik::HyperCasual {

class BannerMechanism final : public engine::Component, public IBannerMechanism {
 public:
  static constexpr const char* kRefreshTimeParameter = "BannerRefreshTime";
  static constexpr const char* kIntervalParameter = "VopaBannerInterval";
  static constexpr double kDefaultRefreshSeconds = 20;
  static constexpr double kProviderWaitSeconds = 1;

  // BannerShown (the interface's event) also goes by this name.
  engine::Event<>& BannerShowedEvent() { return BannerShown; }
  bool bannerOnScreen = false;
  bool bannerShouldBeShowed = false;
  int count = 0;
  int interval = 0;
  double timer = 0;
  double refreshTimer = kDefaultRefreshSeconds;
  bool timerRunning = false;
  double vopaBannerTime = 0;
  bool vopaOnScreen = false;
  bool interstitialOnScreen = false;
  bool bannerQueued = false;
  ComponentRef<IAdsProvider> adsProvider;
  static inline BannerMechanism* instance = nullptr;
  std::shared_ptr<Norvel::CrossPromo::IAd> currentlyDisplayedCrossPromoBanner;

  static BannerMechanism* Instance() { return instance; }
  static bool BannerOnScreen() { return instance && instance->bannerOnScreen; }

  void SetAdsProvider(IAdsProvider* provider) override;
  void ShowBanner() override;
  void HideBanner(bool userAction = true) override;
  void FullscreenAdShowed() override;
  void AfterFullscreenAd();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void ReadRefreshTime();
  void ReadInterval();
  void CatchBanner();
  void OnCrossPromoBannerShown();
  engine::Task<void> WaitForProvider();

  engine::WeakRef<BannerMechanism> self_;
};

}  // namespace Tarvik::HyperCasual
