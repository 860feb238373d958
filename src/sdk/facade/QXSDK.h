// The single entry point of the publisher's SDK in the game. StartQXSDK (once, when the application has
// started) creates the persistent object "QXSDK", reads the local property list
// "Android/AndroidConfiguration", creates the service components on child objects named after them, and
// brings up attribution, remote configuration, crash-report consent, the social SDK and the ads provider
// in an order gated by the player's analytics consent; every consent change runs the gate again. The
// game uses the class-wide operations and events below without holding the object.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"
#include "framework/privacy/ConsentType.h"
#include "sdk/facade/AdsInterfaces.h"
#include "sdk/facade/ComponentRef.h"
#include "sdk/facade/FirebaseAnalytics.h"
#include "sdk/facade/PropertyList.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Norvel::Privacy {
class IConsentService;
}
namespace Norvel::Native {
class IFirebaseCrashlyticsService;
class IFirebaseMessagingService;
}  // namespace Norvel::Native

namespace Tarvik::HyperCasual {

class AppsFlyerProvider;
class AnalyticsTracker;
class WhitelistMechanism;
class DeviceRegionMechanism;

class QXSDK final : public engine::Component {
 public:
  static constexpr const char* kObjectName = "QXSDK";
  static constexpr const char* kConfigurationResource = "Android/AndroidConfiguration";
  static constexpr const char* kFirstSessionKey = "QXSDK_FIRST_SESSION";
  static constexpr const char* kNoAdsKey = "QXSDK_NO_ADS";
  static constexpr double kDefaultDeeplinkWaitSeconds = 6.0;

  // ---- class-wide state ----
  static inline std::string mediationProvider = "AppLovinProvider";
  static constexpr const char* providerTag = "AL";
  static inline bool wasDestroyed = false;
  static inline QXSDK* instance = nullptr;

  static inline engine::Event<> VideoSuccessEvent;
  static inline engine::Event<> VideoFailEvent;
  static inline engine::Event<> VideoCancelEvent;
  static inline engine::Event<> VideoDisplayEvent;
  static inline engine::Event<> VideoClickEvent;
  static inline engine::Event<> InterstitialCloseEvent;
  static inline engine::Event<> InterstitialDisplayEvent;
  static inline engine::Event<> InterstitialClickEvent;
  static inline engine::Event<> InterstitialFailEvent;
  static inline engine::Event<> InitializationStartEvent;
  static inline engine::Event<> BannerDisplayEvent;
  static inline engine::Event<> BackFromBackgroundEvent;
  static inline engine::Event<> LoginInGCSuccessfullEvent;
  static inline engine::Event<> LoginInGCFailEvent;
  static inline engine::Event<> LoggedOutGC;
  static inline engine::Event<> FbInitComplete;

  // The ad events above and the ads' start, with their names, for whatever lists them as they happen (the
  // tester overlay, the SDK inspector).
  struct NamedEvent {
    engine::Event<>* event;
    const char* name;
  };
  static std::span<const NamedEvent> AdEvents();

  // The editor host starts no ads provider (it only announces the start). This build runs as a device.
  static inline bool runningInEditor = false;

  // ---- per-object state ----
  bool isPaused = false;
  std::optional<Configuration> configuration;
  ComponentRef<IAdsProvider> adsProvider;
  engine::WeakRef<AppsFlyerProvider> appsFlyer;
  engine::WeakRef<AnalyticsTracker> analyticsTracker;
  engine::WeakRef<WhitelistMechanism> whitelistMechanism;
  engine::WeakRef<DeviceRegionMechanism> deviceRegionMechanism;
  engine::WeakRef<engine::GameObject> subscriptionReporter;
  bool isFirstSession = false;
  bool noAds = false;
  bool shouldWaitForAttPopup = false;
  bool adsInitialized = false;
  bool fConsent = false;
  ComponentRef<IInterstitialMechanism> interstitialMechanism;
  ComponentRef<IRewardedMechanism> rewardedMechanism;
  bool isFbCcpaSet = false;
  bool reviewPopupShowed = false;
  bool isFbInitStarted = false;
  ComponentRef<IBannerMechanism> bannerMechanism;

  // ---- start-up ----
  static void StartQXSDK();
  static QXSDK* Instance();
  static bool InitializationComplete() { return initializationComplete; }
  static std::string GetLocalParameter(std::string_view key);
  static std::string GetRemoteParameter(std::string_view key);
  static std::string GetParameter(std::string_view key);

  void OnConsentStatusChanged(Norvel::Privacy::ConsentType consentType,
                              Norvel::Privacy::ConsentStatus consentStatus);
  void OnFbInitComplete();
  // The platform's pause notice: true when the application goes to the background, false when it returns.
  void OnApplicationPause(bool pauseStatus);
  // For the window and the headless script: hands the notice to the running SDK (nothing without one).
  static void NotifyApplicationPause(bool pauseStatus);
  void OnDestroy() override;

  // ---- public operations ----
  static void DisableAds(bool pernament = true);
  static bool IsInterstitialReady(const std::string& placement);
  static bool IsRewardedReady(const std::string& placement);
  static bool IsRewardedShowed();
  static void ShowInterstitial(const std::string& placement);
  static void ShowRewarded(const std::string& placement);
  static void ShowBanner();
  static void HideBanner();
  static void StartCachingInterstitial();
  static std::string GetAppId();
  static std::string GetDeviceRegion();
  static void SetReviewMode(bool reviewMode);
  // Asks for the privacy-policy and analytics consents together; fails without a consent service.
  static engine::Task<Norvel::Privacy::ConsentViewResult> ShowConsent();
  static void RegisterNotification() {}
  static void SendEvent(std::string_view name);
  static void SendEvent(std::string_view name, const AnalyticsParameters& parameters);
  static void SetProperty(std::string_view propertyName, std::string_view propertyValue);
  static void TrackNoRewardedVideo(const std::string& placement);
  static void CrashlyticsSetCustomKey(const std::string& key, const std::string& value);
  static void CrashlyticsSetCustomKey(const std::string& key, std::int32_t value);
  static void CrashlyticsSetCustomKey(const std::string& key, float value);
  static void CrashlyticsSetCustomKey(const std::string& key, bool value);
  static void CrashlyticsLogMessage(const std::string& message);
  static void CrashlyticsSetUserId(const std::string& identifier);
  static void CrashlyticsLogException(const std::exception& ex);
  static void SetCrashlyticsCollectionEnabled(bool enabled);
  static void ShowWifiSettings();

  // The ads provider's impression tracker hands the lifetime revenue on to the conversion reporter.
  static void ReportRevenueToConversionReporter(float lifetimeRevenue);

  // The services the facade looks up at every use.
  static Norvel::Privacy::IConsentService* consentService();
  static Norvel::Native::IFirebaseCrashlyticsService* FirebaseCrashlytics();
  static Norvel::Native::IFirebaseMessagingService* FirebaseMessaging();

  // The end of an application run: destroys a running SDK at once and forgets every class-wide state and
  // handler, so that a later run in the same process (the command line's tests) starts afresh.
  static void EndRun();
  static void ResetForTests() { EndRun(); }

 private:
  static inline bool initializationComplete = false;

  void LoadConfiguration();
  std::string ConfigurationEntry(std::string_view key) const;
  engine::GameObject& CreateChild(const char* name);
  void CheckAndInitProviders();
  bool CheckIfIdfaReady() const;
  void InitAppsFlyer(bool gdprConsent);
  void InitBannerMechanism();
  void OnBannerShown();
  void InitRemoteConfig();
  void StartRemoteConfig();
  void OnRemoteConfigInitialized();
  void FetchAfterBackground();
  void WaitForFetchConfig();
  engine::Task<void> WaitBeforeInitAdsProvider();
  bool ShouldWaitBeforeIS(double& waitTime) const;
  void InitAds();
  void SetAdEvents();
  IAdsProvider* CreateProviderObject(const std::string& typeName);
  engine::Task<void> ShowIdfaPopupInReview();
  void OnCoreInitialized();
  void OnCoreWillDeinitialize();
  void OnTesterCheckSucceeded();
  void OnTesterCheckFailed();
  void RemoveTesterCheck();

  // Ad events re-raised as the facade's.
  void OnInterstitialClose();
  void OnInterstitialDisplay(const std::string& placement);
  void OnInterstitialClick();
  void OnInterstitialFail();
  void OnVideoCached();
  void OnVideoCanceled();
  void OnVideoClick();
  void OnVideoSuccess();
  void OnVideoFail(const std::string& placement);
  void OnVideoDisplay(const std::string& placement);
  void OnProviderBannerShow();
};

}  // namespace Tarvik::HyperCasual
