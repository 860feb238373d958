// Rewarded ads: the controller and the listener object handed to the native view with every show. Its
// events are handled on the thread native code calls it on.
#pragma once

#include "framework/crosspromo/Rewarded.h"
#include "framework/crosspromo/WebViewAdController.h"
#include "platform/android/AndroidJavaProxy.h"

#include <memory>

namespace Norvel::CrossPromo {

class RewardedController final : public WebViewAdController<Rewarded, RewardedController> {
 public:
  using WebViewAdController::WebViewAdController;
  AdUnit SupportedAdUnit() const override { return AdUnit::Rewarded; }

  static void HandleAdEvent(const std::string& adId, const std::string& eventId, const std::string& data);
  static void OnAndroidAdEventReceived(const std::string& adId, const std::string& eventId, const std::string& data) {
    HandleAdEvent(adId, eventId, data);
  }
};

class RewardedAndroidListner final : public platform::android::AndroidJavaProxy {
 public:
  static constexpr std::string_view kInterfaceName = "com.tarvik.crosspromotion.WebViewAdEventListner";
  RewardedAndroidListner();
};

std::shared_ptr<platform::android::AndroidJavaProxy> MakeRewardedAndroidListener();

}  // namespace Norvel::CrossPromo
