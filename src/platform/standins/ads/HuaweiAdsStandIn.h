// Desktop stand-in of the publisher's Huawei ads plug-in ("com.tarvik.plugins.huawei.ads.HuaweiAds"):
// one interstitial, one rewarded and one banner unit, loads that fill by the mediation stand-in's rates
// (its own seeded generator), full-screen ads with the same countdown and viewer, and every callback sent
// by name to the object the plug-in names ("HuaweiAdsCallbacks") after a delay on the engine's clock.
#pragma once

#include "platform/standins/ads/MediationSdk.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::standins {

class HuaweiAdsStandIn {
 public:
  static constexpr std::string_view kClassName = "com.tarvik.plugins.huawei.ads.HuaweiAds";
  static constexpr std::string_view kCallbackObjectField = "callbackObjectName";
  static constexpr std::string_view kCallbackObjectName = "HuaweiAdsCallbacks";

  // Registers the class with a fresh plug-in instance, behaving as MediationSdk::Options() say.
  static void Register();
  // The viewer's actions on what is on screen; false when nothing of that kind is.
  static bool Close(std::string_view kind);
  static bool Click(std::string_view kind);
  static std::vector<MediationOnScreen> OnScreen();
  // What the plug-in was told ("initialize(i,v,b)", "setTestMode(true)", "setConsent(false)").
  static std::vector<std::string> Setup();
};

}  // namespace platform::standins
