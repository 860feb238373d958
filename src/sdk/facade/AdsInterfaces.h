// What the facade holds of the ads side: the ads provider and the interstitial, rewarded and banner
// mechanisms, as interfaces. The ads library (src/sdk/ads) implements them as components and installs
// their factories with AdsComponents::Install; until then the facade's child objects carry no ads
// components, every query answers false and every show does nothing.
//
//   Tarvik::HyperCasual::AdsComponents::Install({
//       .interstitialMechanism = [](engine::GameObject& o) { return &o.AddComponent<InterstitialMechanism>();
//       }, .providers = {{"AppLovinProvider", [](engine::GameObject& o) { return
//       &o.AddComponent<AppLovinProvider>(); }}},
//   });
#pragma once

#include "engine/core/Event.h"

#include <functional>
#include <map>
#include <string>

namespace engine {
class GameObject;
}

namespace Tarvik::HyperCasual {

enum class AdType { interstitial = 0, rewarded = 1, banner = 2 };
const char* AdTypeName(AdType type);  // "interstitial", "rewarded", "banner"

// The mediation SDK behind one interface (AppLovin on Google Play, the Huawei ads kit on AppGallery).
class IAdsProvider {
 public:
  virtual ~IAdsProvider() = default;
  virtual void SetConsent(bool hasConsent) = 0;
  virtual void Initialize(bool autoInterstitialCaching) = 0;
  virtual void StartCachingInterstitial() = 0;
  virtual bool IsRewardedVideoShowing() const = 0;
  // The rest of the provider's surface, used by the ads library's mechanisms. The facade calls none of
  // it, so a provider that serves only the facade leaves these as they are.
  virtual bool IsInterstitialReady(const std::string& /*placement*/) { return false; }
  virtual void ShowAdWithLocation(const std::string& /*placement*/) {}
  virtual bool IsVideoAvailable(const std::string& /*placement*/) { return false; }
  virtual bool IsVideoShowed() { return IsRewardedVideoShowing(); }
  virtual void ShowVideo(const std::string& /*placement*/) {}
  virtual void ShowBanner() {}
  virtual void HideBanner() {}
  engine::Event<> AdFailEvent;
  engine::Event<> EndOfAdEvent;
  engine::Event<> InterstitialCachedSuccessfulEvent;
  engine::Event<> InterstitialCachedFailEvent;
  engine::Event<const std::string&> InterstitialDisplayEvent;  // placement
  engine::Event<> InterstitialClickedEvent;
  engine::Event<> GetInterstitialRequestEvent;
  engine::Event<> VideoCachedSuccessfulEvent;
  engine::Event<> VideoCachedFailEvent;
  engine::Event<const std::string&> VideoDisplayEvent;  // placement
  engine::Event<> VideoSuccessEvent;
  engine::Event<const std::string&> VideoFailEvent;  // placement
  engine::Event<> VideoCaneceledEvent;
  engine::Event<> VideoClickEvent;
  engine::Event<> GetVideoRequestEvent;
  engine::Event<> BannerShowEvent;
  engine::Event<> BannerHideEvent;
  engine::Event<> BannerIsNotShownEvent;
  engine::Event<const std::string&> ClickOnBannerEvent;  // ad-unit id
};

class IInterstitialMechanism {
 public:
  virtual ~IInterstitialMechanism() = default;
  virtual void Initialize() = 0;
  virtual void SetAdsProvider(IAdsProvider* provider) = 0;
  virtual bool IsInterstitialReady(const std::string& placement) = 0;
  virtual void ShowInterstitial(const std::string& placement) = 0;
  engine::Event<> InterstitialCloseEvent;
  engine::Event<const std::string&> InterstitialDisplayEvent;  // placement
  engine::Event<> InterstitialClickEvent;
  engine::Event<> InterstitialFailEvent;
};

class IRewardedMechanism {
 public:
  virtual ~IRewardedMechanism() = default;
  virtual void Initialize() = 0;
  virtual void SetAdsProvider(IAdsProvider* provider) = 0;
  virtual bool IsRewardedReady(const std::string& placement) = 0;
  virtual bool IsRewardedShowed() = 0;
  virtual void ShowRewarded(const std::string& placement) = 0;
  engine::Event<> VideoCachedSuccessfulEvent;
  engine::Event<> VideoCanceledEvent;
  engine::Event<> VideoClickEvent;
  engine::Event<> VideoSuccessEvent;
  engine::Event<const std::string&> VideoFailEvent;     // placement
  engine::Event<const std::string&> VideoDisplayEvent;  // placement
};

class IBannerMechanism {
 public:
  virtual ~IBannerMechanism() = default;
  virtual void SetAdsProvider(IAdsProvider* provider) = 0;
  virtual void ShowBanner() = 0;
  virtual void HideBanner(bool userAction) = 0;
  virtual void FullscreenAdShowed() = 0;
  engine::Event<> BannerShown;
};

// Factories of the components the facade creates on its child objects. Each adds its component to the
// object it is given and returns it; an empty factory leaves the object bare.
struct AdsComponentFactories {
  std::function<IInterstitialMechanism*(engine::GameObject&)> interstitialMechanism;
  std::function<IRewardedMechanism*(engine::GameObject&)> rewardedMechanism;
  std::function<IBannerMechanism*(engine::GameObject&)> bannerMechanism;
  // By provider type name: "AppLovinProvider", "HuaweiAdsService".
  std::map<std::string, std::function<IAdsProvider*(engine::GameObject&)>> providers;
  // Further components of the start-up that live in other libraries: "SubscriptionReporter", "TesterGUI".
  std::map<std::string, std::function<void(engine::GameObject&)>> others;
};

class AdsComponents {
 public:
  static void Install(AdsComponentFactories factories);  // replaces what was installed
  static const AdsComponentFactories& Current();
  static void Clear();
};

}  // namespace Tarvik::HyperCasual
