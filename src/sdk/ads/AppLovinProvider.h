// The ads provider over the ad mediation SDK: one rewarded, one interstitial and one banner ad unit. It
// keeps one rewarded ad and (with automatic loading) one interstitial loaded, reloads after every show,
// retries failed loads after 2^(attempts / 2) seconds of real time, turns the SDK's callbacks into the
// provider events the mechanisms consume, and reports the revenue of every impression.
#pragma once

#include "engine/core/Component.h"
#include "platform/standins/ads/MediationSdk.h"
#include "sdk/facade/AdsInterfaces.h"
#include "sdk/facade/AnalyticsTracker.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarvik::HyperCasual {

// Holds the lifetime revenue on the provider's child object "AdImpressionTracker".
class AdImpressionTrackerComponent final : public engine::Component {
 public:
  // Names the child object that Initialize creates under the provider.
  static constexpr const char* kObjectName = "AdImpressionTracker";
  AdImpressionTracker tracker;
};

class AppLovinProvider final : public engine::Component, public IAdsProvider {
 public:
  static constexpr const char* AdMediationName = "AppLovinMAX";
  static constexpr const char* kSdkKeyParameter = "AppLovin_id";
  static constexpr const char* kVideoIdParameter = "applovin_video_id";
  static constexpr const char* kInterstitialIdParameter = "applovin_interstitial_id";
  static constexpr const char* kBannerIdParameter = "applovin_banner_id";
  static constexpr const char* kDisableImpressionDataParameter = "QXSDK_DISABLE_SENDING_IMPRESSION_DATA_IS";
  static constexpr double kEndOfVideoWaitSeconds = 0.5;
  // The longest wait before a failed load is tried again (reached after 12 failures in a row): short
  // enough that ads come back within about a minute of the connection.
  static constexpr double kMaxRetrySeconds = 64;
  // 2^(attempt / 2) seconds, at most kMaxRetrySeconds.
  static double RetryDelaySeconds(double attempt);

  // The three ad unit ids stay empty until Initialize reads them.
  std::string videoId;
  std::string interstitialId;
  std::string bannerId;
  // True from an accepted ShowVideo until the ad closes or fails to display, so it also covers the
  // moment before the ad appears.
  bool isVideoShowed = false;
  // Carries the reward from its callback to EndOfVideo; ShowVideo clears it so that each video
  // starts without one.
  bool wasRewarded = false;
  // Overwritten by the argument of Initialize.
  bool autoInterstitialCaching = true;
  // Remembered at the show request and passed on with the later display and failure events.
  std::string lastVideoPlacement;
  std::string lastInterstitialPlacement;
  // Until consent is given, Initialize reports no consent and turns do-not-sell on.
  bool consent = false;
  // Weak, because the tracker lives on a child object; revenue is simply not added when it is
  // gone.
  engine::WeakRef<AdImpressionTrackerComponent> impressionTracker;
  // Counts failed rewarded loads in a row; a successful load sets it back to 0.
  double retryAttempt = 0;
  double retryInterstitialAttempt = 0;
  bool isAdShow = false;

 private:
  // Rewarded shows are numbered; a reward is credited to the show it was earned in, never to a later one.
  struct DisplayedVideo {
    std::uint64_t show = 0;
    platform::MediationAdInfo ad;
  };
  std::uint64_t videoShow_ = 0;     // number of the last show handed to the SDK
  std::uint64_t rewardedShow_ = 0;  // the show whose reward arrived and is not yet decided; 0: none
  std::uint64_t decidedShow_ = 0;   // the last show whose outcome was raised
  DisplayedVideo displayed_[2];     // the last two shows displayed, newest first
  std::uint64_t RewardOwner(const platform::MediationAdInfo& ad) const;

 public:
  // IAdsProvider
  void Initialize(bool autoInterstitialCaching) override;
  // Only stores the choice. Initialize passes it to the SDK through ChangeConsent, so it has to be
  // set before that.
  void SetConsent(bool hasConsent) override { consent = hasConsent; }
  void StartCachingInterstitial() override;
  bool IsInterstitialReady(const std::string& placement) override;
  void ShowAdWithLocation(const std::string& placement) override;
  bool IsVideoAvailable(const std::string& placement) override;
  bool IsVideoShowed() override { return isVideoShowed; }
  bool IsRewardedVideoShowing() const override { return isVideoShowed; }
  void ShowVideo(const std::string& placement) override;
  void ShowBanner() override;
  void HideBanner() override;

  void LoadRewardedAd();
  void CacheVideo() { LoadRewardedAd(); }
  void CacheInterstitial();

  void OnDestroy() override;

  // The mediation SDK this provider talks to (the run's one unless a test hands in another first).
  platform::IMediationSdk* mediation() const { return sdk_.get(); }
  // Call it before Initialize, which subscribes to whichever SDK is held then and falls back to
  // the shared one only if this is null.
  void UseMediationSdk(std::shared_ptr<platform::IMediationSdk> sdk) { sdk_ = std::move(sdk); }

 private:
  bool SdkInitialized() const { return sdk_ && sdk_->IsInitialized(); }
  void ChangeConsent(bool hasConsent);
  void Unsubscribe();
  void OnSdkInitialized();
  void SetupRewarded();
  void SetupInterstitial();
  void SetupBanner();
  engine::Task<void> RetryRewarded(double seconds);
  engine::Task<void> RetryInterstitial(double seconds);
  engine::Task<void> EndOfVideo(std::uint64_t show);
  engine::Task<void> FailVideoAtEndOfFrame(std::string placement);

  // Mediation callbacks.
  void OnRewardedLoaded(const std::string& adUnitId, const platform::MediationAdInfo& info);
  void OnRewardedLoadFailed(const std::string& adUnitId, const platform::MediationError& error);
  void OnRewardedDisplayFailed(const std::string& adUnitId, const platform::MediationError& error,
                               const platform::MediationAdInfo& info);
  void OnRewardedDisplayed(const std::string& adUnitId, const platform::MediationAdInfo& info);
  void OnRewardedClicked(const std::string& adUnitId, const platform::MediationAdInfo& info);
  void OnRewardedHidden(const std::string& adUnitId, const platform::MediationAdInfo& info);
  void OnRewardedReceivedReward(const std::string& adUnitId, const platform::MediationReward& reward,
                                const platform::MediationAdInfo& info);
  void OnInterstitialLoaded(const std::string& adUnitId, const platform::MediationAdInfo& info);
  void OnInterstitialLoadFailed(const std::string& adUnitId, const platform::MediationError& error);
  void OnInterstitialDisplayFailed(const std::string& adUnitId, const platform::MediationError& error,
                                   const platform::MediationAdInfo& info);
  void OnInterstitialHidden(const std::string& adUnitId, const platform::MediationAdInfo& info);
  void OnInterstitialDisplayed(const std::string& adUnitId, const platform::MediationAdInfo& info);
  void OnInterstitialClicked(const std::string& adUnitId, const platform::MediationAdInfo& info);
  void OnBannerClicked(const std::string& adUnitId, const platform::MediationAdInfo& info);
  void OnBannerLoadFailed(const std::string& adUnitId, const platform::MediationError& error);
  void OnAdRevenuePaid(const std::string& adUnitId, const platform::MediationAdInfo& info);

  // Null until Initialize or UseMediationSdk sets it. Shared ownership keeps the SDK alive at
  // least as long as this provider, so Unsubscribe can still reach it in OnDestroy.
  std::shared_ptr<platform::IMediationSdk> sdk_;
};

}  // namespace Tarvik::HyperCasual
