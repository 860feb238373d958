/*
 * Builds a persistent SDK object with its children, then starts attribution, remote configuration,
 * ads and the social SDK as consent allows. CheckAndInitProviders is the gate: start-up, consent
 * changes, the framework's start and the social SDK's completion all run it, and flags keep its
 * one-time steps from repeating. The ads path ends in InitAds, which creates the provider and
 * hands it to the mechanisms, whose events are raised again as class-wide ones. Many static calls
 * go through Instance(), which starts the SDK on demand; after OnDestroy nothing starts again
 * until EndRun.
 */
#include "sdk/facade/QXSDK.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Runtime.h"
#include "engine/core/Settings.h"
#include "framework/core/Core.h"
#include "framework/privacy/IConsentService.h"
#include "platform/android/AndroidJavaClass.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/standins/SocialSdk.h"
#include "sdk/facade/AnalyticsTracker.h"
#include "sdk/facade/AndroidUtils.h"
#include "sdk/facade/AppsFlyerProvider.h"
#include "sdk/facade/AsciiText.h"
#include "sdk/facade/ConversionReporter.h"
#include "sdk/facade/DeviceMechanisms.h"
#include "sdk/facade/FirebaseCrashlyticsService.h"
#include "sdk/facade/FirebaseRemoteConfig.h"
#include "sdk/facade/SdkInspector.h"
#include "sdk/facade/SubscriptionReporter.h"
#include "sdk/facade/TesterGUI.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Tarvik::HyperCasual {

namespace jni = platform::android;
using Norvel::Privacy::ConsentStatus;
using Norvel::Privacy::ConsentType;

namespace {

// These texts are more than labels: the banner's name is what the gate searches for to see whether
// the object exists, and the reporter's and overlay's names are also keys into the installed
// factories. A changed text has to change on both sides.
constexpr const char* kInterstitialMechanismName = "InterstitialMechanism";
constexpr const char* kRewardedMechanismName = "RewardedMechanism";
constexpr const char* kSubscriptionReporterName = "SubscriptionReporter";
constexpr const char* kBannerMechanismName = "BannerMechanism";
constexpr const char* kTesterGuiName = "TesterGUI";
constexpr const char* kHuaweiProviderName = "HuaweiAdsService";
constexpr const char* kSocialLocale = "en_US";
constexpr const char* kReviewPopupError = "Error while showing popup";
constexpr const char* kWifiSettingsAction = "android.settings.WIFI_SETTINGS";
constexpr const char* kActivityClass = "com.sandbash.player.GameActivity";
constexpr const char* kIntentClass = "android.content.Intent";

// A decimal number in the invariant format, the whole text; none otherwise.
std::optional<double> ParseDecimal(const std::string& text) {
  // "2.5" gives 2.5. An empty text, " 2" and "2s" give none, because from_chars skips no spaces
  // and the end must be the end of the text; "inf" parses but fails the finite test.
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A missing consent service reads like an unanswered question, so the steps that need an answer
// wait instead of taking it for a refusal.
ConsentStatus StatusOf(ConsentType type) {
  auto* consent = QXSDK::consentService();
  return consent ? consent->GetConsentStatus(type) : ConsentStatus::Unknown;
}

}  // namespace

// ---------------------------------------------------------------- start-up

void QXSDK::StartQXSDK() {
  // Does nothing when an SDK already exists, when one was destroyed in this run, or when there is
  // no engine runtime to create objects in.
  if (wasDestroyed || !engine::Runtime::Exists() || instance) return;
  // 1. the persistent object
  auto& object = engine::GameObject::Create(kObjectName);
  // The children created below hang under this object, so it has to outlast scene changes.
  object.DontDestroyOnLoad();
  QXSDK& sdk = object.AddComponent<QXSDK>();
  // Set before the configuration is used: GetLocalParameter reads through this pointer and would
  // return an empty text for "HC_MidCore" without it.
  instance = &sdk;
  // 2. the local configuration
  sdk.LoadConfiguration();
  // 3. the conversion reporter (disabled: it reports nothing on this platform)
  ConversionReporter* reporter =
      AsciiUpper(GetLocalParameter("HC_MidCore")) == "TRUE"
          ? static_cast<ConversionReporter*>(&object.AddComponent<MidCoreConversionReporter>())
          : &object.AddComponent<ConversionReporter>();
  reporter->SetEnabled(false);
  // 4. the interstitial and rewarded mechanisms
  const auto& factories = AdsComponents::Current();
  // The child object is created even when no factory is installed. The mechanism reference then
  // stays empty, which is why each later use tests Get() first.
  auto& interstitialObject = sdk.CreateChild(kInterstitialMechanismName);
  if (factories.interstitialMechanism)
    sdk.interstitialMechanism = factories.interstitialMechanism(interstitialObject);
  if (auto* m = sdk.interstitialMechanism.Get()) m->Initialize();
  auto& rewardedObject = sdk.CreateChild(kRewardedMechanismName);
  if (factories.rewardedMechanism) sdk.rewardedMechanism = factories.rewardedMechanism(rewardedObject);
  if (auto* m = sdk.rewardedMechanism.Get()) m->Initialize();
  // 5. analytics: the receiver of the identifiers, then the app-instance id request
  sdk.CreateChild(FirebaseManager::kObjectName).AddComponent<FirebaseManager>();
  // The receiver must exist by now, since the answer is addressed to it by object name.
  FirebaseAnalytics::RequestAppInstanceId();
  // 6. subscription reporting
  if (GetParameter("HC_SUB_TRACKING") != "FALSE") {
    // Only the exact text "FALSE" turns reporting off; an absent parameter reads as empty and
    // leaves it on. This start-up has not created the remote component yet, so the local value
    // normally decides.
    auto& reporterObject = sdk.CreateChild(kSubscriptionReporterName);
    sdk.subscriptionReporter = &reporterObject;
    if (auto it = factories.others.find(kSubscriptionReporterName);
        it != factories.others.end() && it->second)
      it->second(reporterObject);
    else
      reporterObject.AddComponent<SubscriptionReporter>();
  }
  // 7. first session
  if (engine::Settings::GetInt(kFirstSessionKey, 1) == 1) {
    // The default of 1 makes a missing key count as a first session. The 0 is saved at once, so a
    // crash later in this run does not make the next one a first session again.
    sdk.isFirstSession = true;
    engine::Settings::SetInt(kFirstSessionKey, 0);
    engine::Settings::Save();
  }
  // 8. ads switched off for good
  if (engine::Settings::GetInt(kNoAdsKey, 0) == 1) sdk.noAds = true;
  // 9. consent changes
  if (auto* consent = consentService())
    consent->ConsentStatusChanged.Add(&sdk, &QXSDK::OnConsentStatusChanged);
  SdkInspector::Shared().Attach();  // what the SDK does from here on, for the tester overlay
  // 10. to 12.
  auto& whitelist = sdk.CreateChild(WhitelistMechanism::kObjectName).AddComponent<WhitelistMechanism>();
  WhitelistMechanism::instance = &whitelist;
  sdk.whitelistMechanism = &whitelist;
  sdk.deviceRegionMechanism =
      &sdk.CreateChild(DeviceRegionMechanism::kObjectName).AddComponent<DeviceRegionMechanism>();
  sdk.analyticsTracker = &sdk.CreateChild(AnalyticsTracker::kObjectName).AddComponent<AnalyticsTracker>();
  // 13. the gate
  sdk.CheckAndInitProviders();
  // The reference sdk may then point at a destroyed component, so nothing below may touch it.
  if (!instance) return;  // a handler destroyed the SDK meanwhile
  // 14. the framework's start and end
  Norvel::Core::InitializationSucceeded.Add(&sdk, &QXSDK::OnCoreInitialized);
  Norvel::Core::WillDeinitialize.Add(&sdk, &QXSDK::OnCoreWillDeinitialize);
  // 15. the tester overlay, decided by the first fetch result
  FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Add(&sdk, &QXSDK::OnTesterCheckSucceeded);
  FirebaseRemoteConfig::FirebaseRemoteConfigFetchedFailEvent.Add(&sdk, &QXSDK::OnTesterCheckFailed);
}

// Can return null: after destruction, without a runtime, or when a handler destroyed the SDK
// during its start. Callers have to test the result.
QXSDK* QXSDK::Instance() {
  if (wasDestroyed) return nullptr;
  if (!instance) StartQXSDK();
  return instance;
}

void QXSDK::LoadConfiguration() {
  // Emptied first, so a failed load leaves no configuration at all instead of values from an
  // earlier one.
  configuration.reset();
  const auto text = engine::Resources::LoadText(kConfigurationResource);
  if (!text) {
    engine::Console::Error(std::string("QXSDK: the configuration resource \"") + kConfigurationResource +
                           "\" was not found; every local parameter reads as empty. Add " +
                           "Resources/Android/AndroidConfiguration.plist to the data folder.");
    return;
  }
  std::string error;
  configuration = ParsePropertyListDictionary(*text, error);
  if (!configuration) {
    engine::Console::Error(
        std::string("QXSDK: the configuration resource \"") + kConfigurationResource +
        "\" cannot be used: " + error +
        "; every local parameter reads as empty. It must be a property list whose root is a "
        "dictionary.");
    return;
  }
  // The start-up runs on without them; the SDKs that need them start with empty ids.
  for (const char* key : {"Facebook_appId", "AppsFlyer_appId", "AppsFlyer_devKey"})
    if (ConfigurationEntry(key).empty())
      engine::Console::Error(std::string("QXSDK: the configuration has no \"") + key + "\"; add it to " +
                             kConfigurationResource + ".plist");
}

// A missing configuration, a missing key and an empty value all read as an empty text; callers
// that must tell them apart look into the map directly, as ShouldWaitBeforeIS does.
std::string QXSDK::ConfigurationEntry(std::string_view key) const {
  if (!configuration) return {};
  auto it = configuration->find(key);
  return it == configuration->end() ? std::string() : it->second;
}

engine::GameObject& QXSDK::CreateChild(const char* name) {
  return engine::GameObject::Create(engine::GameObjectDef{.name = name, .parent = &transform()});
}

// Reads without starting the SDK, unlike the calls that use Instance(). Before the start it
// returns an empty text.
std::string QXSDK::GetLocalParameter(std::string_view key) {
  if (wasDestroyed || !instance) return {};
  return instance->ConfigurationEntry(key);
}

std::string QXSDK::GetRemoteParameter(std::string_view key) {
  return FirebaseRemoteConfig::GetValueForKey(key);
}

// The remote value wins unless it is empty, so an empty remote value cannot switch off a local
// one: remote "" with local "TRUE" gives "TRUE".
std::string QXSDK::GetParameter(std::string_view key) {
  if (wasDestroyed) return {};
  std::string remote = GetRemoteParameter(key);
  return remote.empty() ? GetLocalParameter(key) : remote;
}

// Looked up at each use and not kept, because the SDK can start before the framework has the
// service. Callers test for null.
Norvel::Privacy::IConsentService* QXSDK::consentService() {
  return Norvel::Core::GetService<Norvel::Privacy::IConsentService>();
}
Norvel::Native::IFirebaseCrashlyticsService* QXSDK::FirebaseCrashlytics() {
  return Norvel::Core::GetService<Norvel::Native::IFirebaseCrashlyticsService>();
}
Norvel::Native::IFirebaseMessagingService* QXSDK::FirebaseMessaging() {
  return Norvel::Core::GetService<Norvel::Native::IFirebaseMessagingService>();
}

void QXSDK::OnConsentStatusChanged(ConsentType, ConsentStatus) { CheckAndInitProviders(); }

// The social SDK now reports itself as initialised, so this run of the gate can reach the step
// that passes it the consent.
void QXSDK::OnFbInitComplete() {
  FbInitComplete.Invoke();
  CheckAndInitProviders();
}

void QXSDK::OnCoreInitialized() {
  SdkInspector::Shared().WatchConsent();
  // Subscribed once whatever the order of the two starts. The gate runs too: statuses stored by an
  // earlier run raise no change notice, and without this run they would never start anything.
  if (auto* consent = consentService()) {
    consent->ConsentStatusChanged.Remove(this, &QXSDK::OnConsentStatusChanged);
    consent->ConsentStatusChanged.Add(this, &QXSDK::OnConsentStatusChanged);
  }
  CheckAndInitProviders();
}

// Only the consent subscription goes. The two framework handlers stay, so if the framework starts
// again OnCoreInitialized subscribes anew.
void QXSDK::OnCoreWillDeinitialize() {
  if (auto* consent = consentService())
    consent->ConsentStatusChanged.Remove(this, &QXSDK::OnConsentStatusChanged);
}

// Passes at once when no wait is asked for. Otherwise any answer will do, a refusal included; only
// Unknown holds the start back.
bool QXSDK::CheckIfIdfaReady() const {
  return !shouldWaitForAttPopup || StatusOf(ConsentType::AdvertisingIdentifier) != ConsentStatus::Unknown;
}

void QXSDK::CheckAndInitProviders() {
  // Step order matters: attribution created in step 1 lets step 4 start the ads in the same run,
  // and the banner exists before InitAds hands it a provider. An answer is needed, not a consent:
  // with analytics Denied and no identifier wait, attribution starts with a false consent flag,
  // collection is switched off, and remote configuration and ads still start.
  const ConsentStatus analytics = StatusOf(ConsentType::Analytics);
  // 1. attribution
  if (analytics != ConsentStatus::Unknown && !appsFlyer && CheckIfIdfaReady())
    InitAppsFlyer(analytics == ConsentStatus::Granted);
  // 2. banner
  if (!engine::GameObject::Find(kBannerMechanismName)) InitBannerMechanism();
  // 3. analytics consent, applied once
  if (!fConsent && analytics != ConsentStatus::Unknown) {
    const bool granted = analytics == ConsentStatus::Granted;
    FirebaseAnalytics::SetConsent(granted);
    if (auto* crashlytics = FirebaseCrashlytics()) crashlytics->SetCrashlyticsCollectionEnabled(granted);
    // Set before the remote configuration starts, so a gate run caused by that start does not come
    // through here a second time.
    fConsent = true;
    InitRemoteConfig();
  }
  // 4. ads
  if (!adsInitialized && appsFlyer && CheckIfIdfaReady()) {
    if (runningInEditor) {
      // In the editor the ads count as started without any provider. Both flags are set before the
      // event, so a handler that runs the gate again finds this step done, and a later InitAds
      // returns early.
      initializationComplete = true;
      adsInitialized = true;
      InitializationStartEvent.Invoke();
    } else if (ConfigurationEntry("initialize_after_remote_config") == "TRUE" &&
               !FirebaseRemoteConfig::FirebaseConfigFetched() && !AndroidUtils::IsHmsOnly()) {
      // Without the Google services no fetch ever reports; there the fetch counts as failed at once.
      if (!FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Contains(
              this, &QXSDK::WaitForFetchConfig)) {
        // A failed fetch releases the ads as well as a good one. adsInitialized stays false during
        // the wait, so each further gate run comes back here, and the Contains test keeps it from
        // subscribing again.
        FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Add(this,
                                                                             &QXSDK::WaitForFetchConfig);
        FirebaseRemoteConfig::FirebaseRemoteConfigFetchedFailEvent.Add(this, &QXSDK::WaitForFetchConfig);
      }
    } else {
      adsInitialized = true;  // before the routine's first wait, so no second run starts it again
      StartRoutine(WaitBeforeInitAdsProvider());
    }
  }
  // 5. the social SDK's start
  auto& social = platform::SocialSdk::Current();
  if (!isFbInitStarted && !social.IsInitialized()) {
    // Set before Init, so a completion that arrives during the call does not lead the gate into a
    // second Init.
    isFbInitStarted = true;
    // The completion can arrive after this component is gone; the weak reference then gives null
    // and the call is dropped.
    engine::WeakRef<QXSDK> self(this);
    social.Init(ConfigurationEntry("Facebook_appId"), kSocialLocale, [self] {
      if (auto* sdk = self.Get()) sdk->OnFbInitComplete();
    });
  }
  // 6. the social SDK's consent
  if (social.IsInitialized()) {
    // Sent once, and only after the privacy policy is accepted. Until then each gate run looks
    // again.
    if (!isFbCcpaSet && StatusOf(ConsentType::PrivacyPolicy) == ConsentStatus::Granted) {
      social.SetDataProcessingOptions({});
      isFbCcpaSet = true;
    }
    // No flag guards this part: the present answer is passed on at each gate run, so a changed
    // answer gets through. While it is Unknown nothing is sent.
    const ConsentStatus idfa = StatusOf(ConsentType::AdvertisingIdentifier);
    if (idfa == ConsentStatus::Granted) social.SetAdvertiserTrackingEnabled(true);
    if (idfa == ConsentStatus::Denied) social.SetAdvertiserTrackingEnabled(false);
  }
  // 7.
  if (auto* tracker = analyticsTracker.Get()) tracker->TrackNoTablet();
}

void QXSDK::InitAppsFlyer(bool gdprConsent) {
  auto& provider = CreateChild(AppsFlyerProvider::kObjectName).AddComponent<AppsFlyerProvider>();
  // Stored before Initialize, because the gate takes a set appsFlyer as a sign that attribution
  // has begun; a nested gate run would otherwise create a second provider.
  appsFlyer = &provider;
  // The consent answer goes in ahead of Initialize, so the provider already has it when it starts.
  provider.hasGdprConsent = gdprConsent;
  provider.Initialize(ConfigurationEntry("AppsFlyer_appId"), ConfigurationEntry("AppsFlyer_devKey"));
}

// The gate recognises a finished banner step by the object's name, so creating the object is
// enough to end that step, even when no factory is installed to fill it.
void QXSDK::InitBannerMechanism() {
  auto& object = CreateChild(kBannerMechanismName);
  const auto& factories = AdsComponents::Current();
  if (factories.bannerMechanism) bannerMechanism = factories.bannerMechanism(object);
  if (auto* banner = bannerMechanism.Get()) banner->BannerShown.Add(this, &QXSDK::OnBannerShown);
}

// OnProviderBannerShow raises the same class-wide event for the provider's own banner notice and
// also records the display; this path only passes the notice on.
void QXSDK::OnBannerShown() { BannerDisplayEvent.Invoke(); }

// "1.5" starts the remote configuration after 1.5 seconds of real time. A missing, unreadable,
// zero or negative delay starts it at once.
void QXSDK::InitRemoteConfig() {
  const auto delay = ParseDecimal(ConfigurationEntry("delay_for_remote_config"));
  if (delay && *delay > 0) {
    // The seconds are captured by value, since this method returns long before the wait is over.
    StartRoutine(engine::LambdaTask([this, seconds = *delay]() -> engine::Task<void> {
      co_await engine::WaitForSecondsRealtime{static_cast<float>(seconds)};
      StartRemoteConfig();
    }));
    return;
  }
  StartRemoteConfig();
}

void QXSDK::StartRemoteConfig() {
  // The flag is class-wide and set by Initialize, so whoever started the plug-in first, no second
  // component or subscription is made here.
  if (FirebaseRemoteConfig::FirebaseConfigInitialized) return;
  CreateChild(FirebaseRemoteConfig::kObjectName).AddComponent<FirebaseRemoteConfig>();
  // Subscribed before Initialize, so an answer that arrives during the call is not missed. The
  // component comes earlier still, because its Awake sets the instance in which the plug-in object
  // is kept.
  FirebaseRemoteConfig::FirebaseRemoteConfigInitializedSuccessfulEvent.Add(this,
                                                                           &QXSDK::OnRemoteConfigInitialized);
  FirebaseRemoteConfig::Initialize();
}

void QXSDK::OnRemoteConfigInitialized() {
  // The plug-in may report its start under two message names. Without this removal a second report
  // would fetch again and subscribe the background handler twice.
  FirebaseRemoteConfig::FirebaseRemoteConfigInitializedSuccessfulEvent.Remove(
      this, &QXSDK::OnRemoteConfigInitialized);
  FirebaseRemoteConfig::FetchFirebaseRemoteConfig();
  // From here on every return from the background asks for a new fetch.
  BackFromBackgroundEvent.Add(this, &QXSDK::FetchAfterBackground);
}

void QXSDK::FetchAfterBackground() { FirebaseRemoteConfig::FetchFirebaseRemoteConfig(); }

// Runs for whichever result comes first and leaves both events, so a later fetch does not try to
// start the ads again.
void QXSDK::WaitForFetchConfig() {
  FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Remove(this, &QXSDK::WaitForFetchConfig);
  FirebaseRemoteConfig::FirebaseRemoteConfigFetchedFailEvent.Remove(this, &QXSDK::WaitForFetchConfig);
  // Once a result is in, the gate no longer waits, so another handler of the same event may
  // already have run it and started the ads.
  if (adsInitialized) return;
  adsInitialized = true;
  StartRoutine(WaitBeforeInitAdsProvider());
}

// Returns whether the timed wait applies, which takes a first session and "wait_for_deeplink" set
// to "TRUE". waitTime is filled in every case, with the default when no readable number is
// configured.
bool QXSDK::ShouldWaitBeforeIS(double& waitTime) const {
  waitTime = kDefaultDeeplinkWaitSeconds;
  if (!isFirstSession || ConfigurationEntry("wait_for_deeplink") != "TRUE") return false;
  // Two spellings of the key are accepted and the correct one wins by being present, not by its
  // value: an empty "deeplink_wait_time" leads to the default and not to the other key.
  const bool hasRightSpelling = configuration && configuration->count("deeplink_wait_time") > 0;
  const std::string text = ConfigurationEntry(hasRightSpelling ? "deeplink_wait_time" : "deepling_wait_time");
  if (auto seconds = ParseDecimal(text)) waitTime = *seconds;
  return true;
}

engine::Task<void> QXSDK::WaitBeforeInitAdsProvider() {
  adsInitialized = true;
  // Even without a configured wait the ads do not start inside the call that asked for them, but
  // at the end of the frame.
  co_await engine::WaitForEndOfFrame{};
  double waitTime = 0;
  if (ShouldWaitBeforeIS(waitTime) && waitTime > 0)
    co_await engine::WaitForSecondsRealtime{static_cast<float>(waitTime)};
  // Fetched only after the waits, since the attribution component may have gone in the meantime.
  auto* attribution = appsFlyer.Get();
  // This test does not depend on the first session: in later ones the timed wait is skipped, yet
  // missing conversion data still postpones the ads. The routine then ends, and the data's arrival
  // calls InitAds.
  if (GetLocalParameter("wait_for_deeplink") == "TRUE" && attribution && !attribution->HasConversionData()) {
    attribution->ReceivedConversionData.Add(this, &QXSDK::InitAds);
    co_return;
  }
  InitAds();
}

// The child object is created before the lookup, so an unknown type leaves an empty child of that
// name and a null result, which InitAds accepts.
IAdsProvider* QXSDK::CreateProviderObject(const std::string& typeName) {
  auto& object = CreateChild(typeName.c_str());
  const auto& providers = AdsComponents::Current().providers;
  auto it = providers.find(typeName);
  if (it == providers.end() || !it->second) {
    engine::Console::Warning("QXSDK: no ads provider of type " + typeName +
                             " is installed; ads stay with the cross-promotion fallback");
    return nullptr;
  }
  return it->second(object);
}

void QXSDK::InitAds() {
  // Called either directly or by the arrival of conversion data. Leaving the event first means
  // that further data does not call this again.
  if (auto* attribution = appsFlyer.Get()) attribution->ReceivedConversionData.Remove(this, &QXSDK::InitAds);
  if (!consentService() || initializationComplete) return;
  // Set before the event, so a handler that leads back here returns at the test above and no
  // second provider is created.
  initializationComplete = true;
  InitializationStartEvent.Invoke();
  // A handler may have destroyed the SDK, and this component with it; members must not be used
  // after that.
  if (!instance) return;
  const bool manualCaching = ConfigurationEntry("manual_interstitial_caching") == "TRUE";
  // The storefront decides first; the provider type named in mediationProvider counts only on the
  // others.
  IAdsProvider* provider = AndroidUtils::GetCurrentStorefront() == Storefront::HuaweiAppGallery
                               ? CreateProviderObject(kHuaweiProviderName)
                               : CreateProviderObject(mediationProvider);
  adsProvider = provider;
  // The provider gets the consent, and its handlers in the next step, before Initialize, so it
  // does not start without the answer and early notices find a listener. A status of Unknown is
  // passed as no consent.
  if (provider) provider->SetConsent(StatusOf(ConsentType::PrivacyPolicy) == ConsentStatus::Granted);
  SetAdEvents();
  if (auto* attribution = appsFlyer.Get()) attribution->SetAdditionalData({{"mediation", providerTag}});
  // Only the exact text "TRUE" for manual caching passes false here; an absent entry passes true.
  if (provider) provider->Initialize(!manualCaching);
  // The mechanisms receive the provider after its start. They are called without one too, with
  // null, when no provider could be created.
  if (auto* banner = bannerMechanism.Get()) banner->SetAdsProvider(provider);
  if (auto* m = interstitialMechanism.Get()) m->SetAdsProvider(provider);
  if (auto* m = rewardedMechanism.Get()) m->SetAdsProvider(provider);
}

// The subscriptions are not tested for duplicates; the completion flag in InitAds is what keeps
// this to one call per SDK object.
void QXSDK::SetAdEvents() {
  if (auto* m = interstitialMechanism.Get()) {
    m->InterstitialCloseEvent.Add(this, &QXSDK::OnInterstitialClose);
    m->InterstitialDisplayEvent.Add(this, &QXSDK::OnInterstitialDisplay);
    m->InterstitialClickEvent.Add(this, &QXSDK::OnInterstitialClick);
    m->InterstitialFailEvent.Add(this, &QXSDK::OnInterstitialFail);
  }
  if (auto* m = rewardedMechanism.Get()) {
    m->VideoCachedSuccessfulEvent.Add(this, &QXSDK::OnVideoCached);
    m->VideoCanceledEvent.Add(this, &QXSDK::OnVideoCanceled);
    m->VideoClickEvent.Add(this, &QXSDK::OnVideoClick);
    m->VideoSuccessEvent.Add(this, &QXSDK::OnVideoSuccess);
    m->VideoFailEvent.Add(this, &QXSDK::OnVideoFail);
    m->VideoDisplayEvent.Add(this, &QXSDK::OnVideoDisplay);
  }
  if (auto* p = adsProvider.Get()) p->BannerShowEvent.Add(this, &QXSDK::OnProviderBannerShow);
}

void QXSDK::OnInterstitialClose() { InterstitialCloseEvent.Invoke(); }
void QXSDK::OnInterstitialDisplay(const std::string& placement) {
  // Recorded before the class-wide event, so the display is tracked before any outside handler
  // gets to run.
  if (auto* t = analyticsTracker.Get()) t->TrackDisplay(AdType::interstitial, placement);
  InterstitialDisplayEvent.Invoke();
}
void QXSDK::OnInterstitialClick() { InterstitialClickEvent.Invoke(); }
void QXSDK::OnInterstitialFail() { InterstitialFailEvent.Invoke(); }
// A cached video is only recorded; no class-wide event tells the game about it.
void QXSDK::OnVideoCached() {
  if (auto* t = analyticsTracker.Get()) t->TrackFill(AdType::rewarded);
}
void QXSDK::OnVideoCanceled() {
  VideoCancelEvent.Invoke();
  if (auto* t = analyticsTracker.Get()) t->TrackFill(AdType::rewarded);
}
void QXSDK::OnVideoClick() { VideoClickEvent.Invoke(); }
void QXSDK::OnVideoSuccess() { VideoSuccessEvent.Invoke(); }
void QXSDK::OnVideoFail(const std::string& placement) {
  if (auto* t = analyticsTracker.Get()) t->TrackAdFail(AdType::rewarded, placement);
  VideoFailEvent.Invoke();
}
void QXSDK::OnVideoDisplay(const std::string& placement) {
  if (auto* t = analyticsTracker.Get()) t->TrackDisplay(AdType::rewarded, placement);
  VideoDisplayEvent.Invoke();
}
void QXSDK::OnProviderBannerShow() {
  // The provider's notice carries no placement, so the display is recorded with an empty one.
  if (auto* t = analyticsTracker.Get()) t->TrackDisplay(AdType::banner, "");
  BannerDisplayEvent.Invoke();
}

void QXSDK::OnTesterCheckSucceeded() {
  // Removed before anything is decided, so only the first fetch result counts and a later fetch
  // cannot create a second overlay.
  RemoveTesterCheck();
  // The fetched values are already in the map here, so a remote "TRUE" can open the overlay for a
  // build whose local value is missing.
  if (GetParameter("TESTER_GUI_ON") != "TRUE") return;
  auto& object = CreateChild(kTesterGuiName);
  const auto& others = AdsComponents::Current().others;
  if (auto it = others.find(kTesterGuiName); it != others.end() && it->second)
    it->second(object);
  else
    object.AddComponent<TesterGUI>();
}

// A failure is a result as well: after it, a later successful fetch in the same run does not open
// the overlay.
void QXSDK::OnTesterCheckFailed() { RemoveTesterCheck(); }

void QXSDK::RemoveTesterCheck() {
  FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Remove(this,
                                                                          &QXSDK::OnTesterCheckSucceeded);
  FirebaseRemoteConfig::FirebaseRemoteConfigFetchedFailEvent.Remove(this, &QXSDK::OnTesterCheckFailed);
}

void QXSDK::OnApplicationPause(bool pauseStatus) {
  // Only a change from paused to running counts as a return. The calls true, true, false raise the
  // event once, and a first call with false raises nothing.
  const bool resumed = isPaused && !pauseStatus;
  if (pauseStatus != isPaused)
    engine::Console::Info(pauseStatus ? "QXSDK: application paused" : "QXSDK: application resumed");
  // Updated before the event, so a handler that reads the state finds the application running.
  isPaused = pauseStatus;
  if (resumed) BackFromBackgroundEvent.Invoke();
}

// Deliberately not through Instance(): a pause notice must not be what starts the SDK.
void QXSDK::NotifyApplicationPause(bool pauseStatus) {
  if (!wasDestroyed && instance) instance->OnApplicationPause(pauseStatus);
}

void QXSDK::OnDestroy() {
  // Set first, so that a call made while the handlers are being removed cannot start a new SDK
  // through Instance().
  wasDestroyed = true;
  if (auto* consent = consentService())
    consent->ConsentStatusChanged.Remove(this, &QXSDK::OnConsentStatusChanged);
  Norvel::Core::InitializationSucceeded.Remove(this, &QXSDK::OnCoreInitialized);
  Norvel::Core::WillDeinitialize.Remove(this, &QXSDK::OnCoreWillDeinitialize);
  // From here on handlers are removed without asking whether they were ever added, since that
  // depends on how far the start had come. One left behind on a static event would be called on a
  // destroyed object.
  RemoveTesterCheck();
  FirebaseRemoteConfig::FirebaseRemoteConfigInitializedSuccessfulEvent.Remove(
      this, &QXSDK::OnRemoteConfigInitialized);
  FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Remove(this, &QXSDK::WaitForFetchConfig);
  FirebaseRemoteConfig::FirebaseRemoteConfigFetchedFailEvent.Remove(this, &QXSDK::WaitForFetchConfig);
  BackFromBackgroundEvent.Remove(this, &QXSDK::FetchAfterBackground);
  if (instance == this) instance = nullptr;
}

// ---------------------------------------------------------------- public operations

void QXSDK::DisableAds(bool pernament) {
  QXSDK* sdk = Instance();
  if (!sdk) return;
  // The stored flag is what step 8 of the next start reads. Without it the ads are off for the
  // life of this SDK object only.
  if (pernament) {
    engine::Settings::SetInt(kNoAdsKey, 1);
    engine::Settings::Save();
  }
  sdk->noAds = true;
}

// Asking can itself start the SDK through Instance(). A missing SDK or mechanism reads as not
// ready.
bool QXSDK::IsInterstitialReady(const std::string& placement) {
  QXSDK* sdk = Instance();
  auto* m = sdk ? sdk->interstitialMechanism.Get() : nullptr;
  return m && m->IsInterstitialReady(placement);
}

bool QXSDK::IsRewardedReady(const std::string& placement) {
  QXSDK* sdk = Instance();
  auto* m = sdk ? sdk->rewardedMechanism.Get() : nullptr;
  return m && m->IsRewardedReady(placement);
}

bool QXSDK::IsRewardedShowed() {
  QXSDK* sdk = Instance();
  auto* m = sdk ? sdk->rewardedMechanism.Get() : nullptr;
  return m && m->IsRewardedShowed();
}

void QXSDK::ShowInterstitial(const std::string& placement) {
  QXSDK* sdk = Instance();
  if (!sdk || sdk->noAds) return;
  auto* m = sdk->interstitialMechanism.Get();
  if (!m) return;
  // The banner is told only when an ad is ready to cover it. The mechanism is called either way,
  // so it handles a request that nothing is ready for.
  if (m->IsInterstitialReady(placement))
    if (auto* banner = sdk->bannerMechanism.Get()) banner->FullscreenAdShowed();
  m->ShowInterstitial(placement);
}

void QXSDK::ShowRewarded(const std::string& placement) {
  QXSDK* sdk = Instance();
  // Unlike ShowInterstitial there is no noAds test: rewarded videos stay available when ads are
  // switched off.
  if (!sdk) return;
  auto* m = sdk->rewardedMechanism.Get();
  if (!m) return;
  if (m->IsRewardedReady(placement))
    if (auto* banner = sdk->bannerMechanism.Get()) banner->FullscreenAdShowed();
  m->ShowRewarded(placement);
}

void QXSDK::ShowBanner() {
  QXSDK* sdk = Instance();
  if (!sdk || sdk->noAds) return;
  if (auto* banner = sdk->bannerMechanism.Get()) banner->ShowBanner();
}

void QXSDK::HideBanner() {
  QXSDK* sdk = Instance();
  if (!sdk || sdk->noAds) return;
  if (auto* banner = sdk->bannerMechanism.Get()) banner->HideBanner(true);
}

void QXSDK::StartCachingInterstitial() {
  QXSDK* sdk = Instance();
  if (!sdk || sdk->noAds) return;
  // The call goes straight to the provider, so it has no effect until InitAds has created one.
  if (auto* provider = sdk->adsProvider.Get()) provider->StartCachingInterstitial();
}

std::string QXSDK::GetAppId() { return GetLocalParameter("appId"); }

std::string QXSDK::GetDeviceRegion() {
  QXSDK* sdk = Instance();
  auto* region = sdk ? sdk->deviceRegionMechanism.Get() : nullptr;
  return region ? region->GetDeviceLocalization() : std::string();
}

void QXSDK::SetReviewMode(bool reviewMode) {
  QXSDK* sdk = Instance();
  // Only a call with true does anything, and the popup is started once per SDK object.
  if (!sdk || !reviewMode || sdk->reviewPopupShowed) return;
  // Compared in upper case, so "false" blocks the popup as well; an absent parameter allows it.
  // The flag below is set only after this test, so a blocked call does not use up the one chance.
  if (AsciiUpper(GetParameter("QXSDK_SHOW_IDFA_POPUP")) == "FALSE") return;
  sdk->reviewPopupShowed = true;
  sdk->StartRoutine(sdk->ShowIdfaPopupInReview());
}

engine::Task<void> QXSDK::ShowIdfaPopupInReview() {
  auto* consent = consentService();
  if (!consent || consent->GetConsentStatus(ConsentType::AdvertisingIdentifier) == ConsentStatus::Denied)
    co_return;
  // Nothing awaits this routine for a result, so a failed request is written to the console here
  // instead of leaving the coroutine as an exception.
  try {
    co_await consent->AskForConsentAsync(ConsentType::AdvertisingIdentifier);
  } catch (const std::exception& e) {
    engine::Console::Error(std::string(kReviewPopupError) + ": " + e.what());
  } catch (...) {
    engine::Console::Error(kReviewPopupError);
  }
}

// A destroyed SDK or a missing service is an exception here, not a quiet return as in the
// neighbouring calls, so the caller has to be ready to catch it.
engine::Task<Norvel::Privacy::ConsentViewResult> QXSDK::ShowConsent() {
  if (wasDestroyed) throw std::runtime_error("ShowConsent: the SDK was destroyed");
  auto* consent = consentService();
  if (!consent)
    throw std::runtime_error("ShowConsent: there is no consent service (Norvel.Privacy.IConsentService)");
  co_return co_await consent->AskForConsentAsync(ConsentType::PrivacyPolicy | ConsentType::Analytics);
}

void QXSDK::SendEvent(std::string_view name) {
  // Needs no SDK object: events sent before the start go out too, and only a destroyed SDK stops
  // them. Whether the plug-in took the event is not passed on.
  if (!wasDestroyed) FirebaseAnalytics::LogEvent(name);
}

void QXSDK::SendEvent(std::string_view name, const AnalyticsParameters& parameters) {
  if (!wasDestroyed) FirebaseAnalytics::LogEvent(name, parameters);
}

void QXSDK::SetProperty(std::string_view propertyName, std::string_view propertyValue) {
  if (!wasDestroyed) FirebaseAnalytics::SetUserProperty(propertyName, propertyValue);
}

void QXSDK::TrackNoRewardedVideo(const std::string& placement) {
  QXSDK* sdk = Instance();
  if (auto* t = sdk ? sdk->analyticsTracker.Get() : nullptr) t->TrackAdFail(AdType::rewarded, placement);
}

namespace {
// Forwards to the crash reporter when the SDK is alive and the service is there.
template <class F>
void WithCrashlytics(F&& call) {
  if (QXSDK::wasDestroyed) return;
  if (auto* crashlytics = QXSDK::FirebaseCrashlytics()) call(*crashlytics);
}
}  // namespace

// The overloads keep the value's own type up to the service. Pass text as std::string: among these
// four, a bare literal would pick the bool one, since a pointer converts to bool before it
// converts to a string class.
void QXSDK::CrashlyticsSetCustomKey(const std::string& key, const std::string& value) {
  WithCrashlytics([&](auto& c) { c.SetCustomKey(key, value); });
}
void QXSDK::CrashlyticsSetCustomKey(const std::string& key, std::int32_t value) {
  WithCrashlytics([&](auto& c) { c.SetCustomKey(key, value); });
}
void QXSDK::CrashlyticsSetCustomKey(const std::string& key, float value) {
  WithCrashlytics([&](auto& c) { c.SetCustomKey(key, value); });
}
void QXSDK::CrashlyticsSetCustomKey(const std::string& key, bool value) {
  WithCrashlytics([&](auto& c) { c.SetCustomKey(key, value); });
}
void QXSDK::CrashlyticsLogMessage(const std::string& message) {
  WithCrashlytics([&](auto& c) { c.LogMessage(message); });
}
void QXSDK::CrashlyticsSetUserId(const std::string& identifier) {
  WithCrashlytics([&](auto& c) { c.SetUserId(identifier); });
}
void QXSDK::CrashlyticsLogException(const std::exception& ex) {
  WithCrashlytics([&](auto& c) { c.LogException(ex); });
}
// The gate also sets this switch when it applies the analytics consent, so a value given before
// that answer is overwritten by it.
void QXSDK::SetCrashlyticsCollectionEnabled(bool enabled) {
  WithCrashlytics([&](auto& c) { c.SetCrashlyticsCollectionEnabled(enabled); });
}

void QXSDK::ShowWifiSettings() {
  // Where the activity class is not registered there is no Android activity to start from, and the
  // call ends quietly.
  if (wasDestroyed || !jni::JavaClassRegistry::IsRegistered(kActivityClass)) return;
  // The references go out of scope here whatever happens, which releases them.
  auto activity = jni::AndroidJavaClass(kActivityClass).GetStatic<jni::AndroidJavaObject>("currentActivity");
  if (!activity) return;
  jni::AndroidJavaObject intent(kIntentClass, std::string(kWifiSettingsAction));
  if (intent.IsNull()) return;
  activity.TryCall("startActivity", intent);
}

void QXSDK::ReportRevenueToConversionReporter(float lifetimeRevenue) {
  // Uses the reporter only if one exists; this call does not start the SDK to get one.
  if (auto* reporter = ConversionReporter::instance) reporter->ReportLifetimeRevenue(lifetimeRevenue);
}

void QXSDK::EndRun() {
  // Has to come before the resets: destroying the object runs OnDestroy, which sets wasDestroyed,
  // and the lines below clear it so that a new start is possible.
  if (instance && engine::Runtime::Exists()) engine::DestroyImmediate(instance->gameObject());
  instance = nullptr;
  wasDestroyed = false;
  initializationComplete = false;
  mediationProvider = "AppLovinProvider";
  runningInEditor = false;
  // The events are static and keep their handlers when the object goes; clearing them stops a
  // finished run's handlers from being called in the next.
  for (auto* e :
       {&VideoSuccessEvent, &VideoFailEvent, &VideoCancelEvent, &VideoDisplayEvent, &VideoClickEvent,
        &InterstitialCloseEvent, &InterstitialDisplayEvent, &InterstitialClickEvent, &InterstitialFailEvent,
        &InitializationStartEvent, &BannerDisplayEvent, &BackFromBackgroundEvent, &LoginInGCSuccessfullEvent,
        &LoginInGCFailEvent, &LoggedOutGC, &FbInitComplete})
    e->Clear();
  // Also clears the initialised flag; if it stayed set, StartRemoteConfig would return at once in
  // the next run and nothing would be fetched.
  FirebaseRemoteConfig::ResetForTests();
  FirebaseManager::ResetForTests();
  AppsFlyerProvider::ResetForTests();
  SdkInspector::Shared().Detach();
  SdkInspector::Shared().Clear();
  AndroidUtils::ResetForTests();
  WhitelistMechanism::instance = nullptr;
}

// Pairs the class-wide ad events with their names. The table is static, so the returned span stays
// valid after the call; the background, login and social events are left out.
std::span<const QXSDK::NamedEvent> QXSDK::AdEvents() {
  static const NamedEvent events[] = {{&VideoSuccessEvent, "VideoSuccessEvent"},
                                      {&VideoFailEvent, "VideoFailEvent"},
                                      {&VideoCancelEvent, "VideoCancelEvent"},
                                      {&VideoDisplayEvent, "VideoDisplayEvent"},
                                      {&VideoClickEvent, "VideoClickEvent"},
                                      {&InterstitialCloseEvent, "InterstitialCloseEvent"},
                                      {&InterstitialDisplayEvent, "InterstitialDisplayEvent"},
                                      {&InterstitialClickEvent, "InterstitialClickEvent"},
                                      {&InterstitialFailEvent, "InterstitialFailEvent"},
                                      {&InitializationStartEvent, "InitializationStartEvent"},
                                      {&BannerDisplayEvent, "BannerDisplayEvent"}};
  return events;
}

}  // namespace Tarvik::HyperCasual
