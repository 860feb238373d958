// The ads provider of the Huawei store: drives the publisher's Huawei ads plug-in for one interstitial,
// one rewarded and one banner unit, reloads after failures with a doubling delay (0.5, 1, 2, ... seconds
// of real time) and turns the plug-in's callbacks, which arrive by name at its callback object, into the
// provider events. It reports no impression revenue.
#pragma once

#include "engine/core/Component.h"
#include "platform/android/AndroidJavaClass.h"
#include "platform/android/JavaValue.h"
#include "platform/android/MessageReceiver.h"
#include "sdk/facade/AdsInterfaces.h"

#include <optional>
#include <string>

namespace Tarvik::HyperCasual {

class HuaweiAdsService final : public engine::Component, public IAdsProvider {
 public:
  static constexpr const char* kClassName = "HuaweiAdsService";
  static constexpr const char* kPluginClass = "com.tarvik.plugins.huawei.ads.HuaweiAds";
  static constexpr const char* kCallbackObjectField = "callbackObjectName";
  static constexpr double STARTING_INTERSTITIAL_LOAD_DELAY = 0.5;
  static constexpr double STARTING_VIDEO_LOAD_DELAY = 0.5;
  // The load delays double after each failure up to this (seconds): ads come back within about a
  // minute of the connection, and a long offline spell cannot grow the wait without bound.
  static constexpr double MAX_LOAD_DELAY = 64;

  std::optional<platform::android::AndroidJavaClass> javaClass;
  platform::android::AndroidJavaObject javaObject;
  std::string callbackObjectName;
  bool hasConsent = false;
  std::string interstitialId;
  std::string videoId;
  std::string bannerId;
  bool shouldAutoloadInterstitials = false;
  bool shouldFallbackVideoToInterstitial = false;  // kept for the plug-in's settings; no effect
  bool fallingBackVideoToInterstitial = false;     // likewise
  double interstitialLoadDelay = STARTING_INTERSTITIAL_LOAD_DELAY;
  double videoLoadDelay = STARTING_VIDEO_LOAD_DELAY;

  // IAdsProvider
  void Initialize(bool autoInterstitialCaching) override;
  void SetConsent(bool consent) override;
  void StartCachingInterstitial() override;
  bool IsInterstitialReady(const std::string& placement) override;
  void ShowAdWithLocation(const std::string& placement) override;
  bool IsVideoAvailable(const std::string& placement) override;
  bool IsVideoShowed() override;
  bool IsRewardedVideoShowing() const override;
  void ShowVideo(const std::string& placement) override;
  void ShowBanner() override;
  void HideBanner() override;
  void LoadVideo();

  // The plug-in's callbacks (forwarded by HuaweiAdsComponent).
  void OnInterstitialLoadSucceeded();
  void OnInterstitialLoadFailed();
  void OnInterstitialOpened();
  void OnInterstitialClicked();
  void OnInterstitialClosed();
  void OnInterstitialFailed();
  void OnVideoLoadSucceeded();
  void OnVideoLoadFailed();
  void OnVideoOpened();
  void OnVideoClicked();
  void OnVideoClosed();
  void OnVideoFinished();
  void OnVideoCancelled();
  void OnVideoRewarded();
  void OnVideoFailed();
  void OnBannerLoadSucceeded();
  void OnBannerLoadFailed();
  void OnBannerOpened();
  void OnBannerClicked();
  void OnBannerClosed();
  void OnBannerFailed();

 private:
  static void Trace(const char* name);
  bool PluginFlag(const char* method) const;
  void PluginCall(const char* method) const;
  void StartLoadingNextInterstitial();
  void StartLoadingNextVideo();
  engine::Task<void> LoadAfter(double seconds, bool interstitial);
};

// On the object the plug-in names: takes its callbacks by method name and hands each to the service.
class HuaweiAdsComponent final : public engine::Component, public platform::android::MessageReceiver {
 public:
  HuaweiAdsComponent();
  engine::WeakRef<HuaweiAdsService> Service;
};

}  // namespace Tarvik::HyperCasual
