#include "sdk/ads/AdsRegistration.h"

#include "engine/core/GameObject.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/standins/ads/HuaweiAdsStandIn.h"
#include "platform/standins/ads/MediationSdk.h"
#include "sdk/ads/AppLovinProvider.h"
#include "sdk/ads/BannerMechanism.h"
#include "sdk/ads/HuaweiAdsService.h"
#include "sdk/ads/InterstitialMechanism.h"
#include "sdk/ads/RewardedMechanism.h"

namespace Tarvik::HyperCasual {

void RegisterAdsComponents() {
  AdsComponentFactories factories = AdsComponents::Current();
  factories.interstitialMechanism = [](engine::GameObject& o) { return &o.AddComponent<InterstitialMechanism>(); };
  factories.rewardedMechanism = [](engine::GameObject& o) { return &o.AddComponent<RewardedMechanism>(); };
  factories.bannerMechanism = [](engine::GameObject& o) { return &o.AddComponent<BannerMechanism>(); };
  factories.providers["AppLovinProvider"] = [](engine::GameObject& o) { return &o.AddComponent<AppLovinProvider>(); };
  factories.providers["HuaweiAdsService"] = [](engine::GameObject& o) { return &o.AddComponent<HuaweiAdsService>(); };
  AdsComponents::Install(std::move(factories));
  // Tests may have put their own plug-in under the name.
  if (!platform::android::JavaClassRegistry::IsRegistered(platform::standins::HuaweiAdsStandIn::kClassName))
    platform::standins::HuaweiAdsStandIn::Register();
}

void StopAdsStandIns() {
  platform::MediationSdk::Replace(nullptr);
  platform::standins::HuaweiAdsStandIn::Register();
}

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
         platform::standins::HuaweiAdsStandIn::Register();
         return std::string();
       }});
  return options;
}

}  // namespace Tarvik::HyperCasual
