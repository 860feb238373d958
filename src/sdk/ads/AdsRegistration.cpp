#include "sdk/ads/AdsRegistration.h"

#include "engine/core/GameObject.h"
#include "platform/standins/ads/MediationSdk.h"
#include "sdk/ads/AppLovinProvider.h"
#include "sdk/ads/BannerMechanism.h"
#include "sdk/ads/InterstitialMechanism.h"
#include "sdk/ads/RewardedMechanism.h"

namespace Tarvik::HyperCasual {

void RegisterAdsComponents() {
  AdsComponentFactories factories = AdsComponents::Current();
  factories.interstitialMechanism = [](engine::GameObject& o) { return &o.AddComponent<InterstitialMechanism>(); };
  factories.rewardedMechanism = [](engine::GameObject& o) { return &o.AddComponent<RewardedMechanism>(); };
  factories.bannerMechanism = [](engine::GameObject& o) { return &o.AddComponent<BannerMechanism>(); };
  factories.providers["AppLovinProvider"] = [](engine::GameObject& o) { return &o.AddComponent<AppLovinProvider>(); };
  AdsComponents::Install(std::move(factories));
}

void StopAdsStandIns() { platform::MediationSdk::Replace(nullptr); }

std::vector<SdkPlayOption> AdsPlayOptions() {
  std::vector<SdkPlayOption> options;
  options.push_back(
      {"--mediation",
       "the simulated ad networks: fill=SHARE (or interstitial-fill, rewarded-fill, banner-fill), load=S, "
       "video=S, close-after=S, click-after=S, seed=N, watch or close-early; separated by ';'",
       [](const std::string& value) {
         auto o = platform::MediationSdk::Options();
         std::string error;
         if (!platform::MediationSdk::ParseOptions(value, o, error)) return error;
         platform::MediationSdk::Configure(o);
         platform::MediationSdk::Replace(nullptr);
         return std::string();
       }});
  return options;
}

}  // namespace Tarvik::HyperCasual
